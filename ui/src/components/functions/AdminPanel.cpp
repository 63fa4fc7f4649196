/*
 * Shows each user's feed grants and sends changes to them. AdminPanel reads the roster with
 * load(), and apply() turns an answer into one AdminSection per username, reusing the sections it
 * has. A section only emits granted() or revoked(); the panel's change() sends the request, and a
 * successful answer, again a whole roster, goes back through apply(). A failed change leaves its
 * message with the user and calls load(). The chips offered to one user depend on the codes the
 * others hold, so apply() refreshes every listed section each time.
 */
#include "components/functions/AdminPanel.h"

#include "components/functions/FeedChips.h"
#include "components/functions/ViewParts.h"
#include "components/panel/CsvExport.h"
#include "components/panel/FlowLayout.h"
#include "components/panel/Hint.h"
#include "components/panel/Tone.h"
#include "components/panel/ViewStyle.h"
#include "lib/api.h"
#include "lib/feeds.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace verdanix::ui {

namespace {

// A user's section: style::SECTION_COLUMN with one more pixel at the foot, as the roster was laid
// out; kept so the roster's spacing does not shift.
constexpr QMargins SECTION { 0, 10, 0, 11 };
constexpr QMargins HINT_FOOT { 0, 0, 0, 8 };

} // namespace

// Surrounding blanks go first, so " SPY " gives "md.SPY" and a field of spaces gives nothing. The
// prefix test ignores case but the text is kept: "MD.SPY" goes out as "MD.SPY".
std::optional<QString> grantCode(const QString& typed)
{
    const QString code = typed.trimmed();
    if (code.isEmpty())
        return std::nullopt;
    if (code.startsWith(core::FEED_PREFIX, Qt::CaseInsensitive))
        return code;
    return core::FEED_PREFIX + code;
}

QString feedLabel(const QString& code) { return core::feedName(code); }

QStringList knownCodes(const QList<core::AdminUser>& roster)
{
    // The set drops duplicates but has no fixed iteration order; without the sort below the chips
    // could change places between two reads.
    QSet<QString> seen;
    for (const core::AdminUser& user : roster)
        for (const QString& code : user.entitlements)
            seen.insert(code);
    QStringList known(seen.begin(), seen.end());
    // Plain character order: by UTF-16 code units, not by locale.
    std::sort(known.begin(), known.end());
    return known;
}

QStringList missingCodes(const core::AdminUser& user, const QStringList& known)
{
    // Walks `known` rather than the user's own list, so the result keeps its sorted order. With A,
    // B and C known and B held, it is A, C.
    QStringList missing;
    for (const QString& code : known)
        if (!user.entitlements.contains(code))
            missing.append(code);
    return missing;
}

QString feedCount(const core::AdminUser& user)
{
    return QString::number(user.entitlements.size()) + QStringLiteral(" feeds");
}

namespace {
/// Empties a flow of chips; they go later, as the one that was pressed may still be in its
/// handler.
void clearFlow(QWidget* box)
{
    // takeAt() hands over the layout item, and deleting that does not delete the widget in it, so
    // the widget is dealt with separately. Null from an empty flow ends the loop.
    while (QLayoutItem* item = box->layout()->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}
} // namespace

AdminSection::AdminSection(QWidget* parent)
    : QWidget(parent)
    , m_name(theme::plainLabel(QString(), this))
    , m_handle(theme::plainLabel(QString(), this))
    , m_badge(theme::plainLabel(QStringLiteral("ADMIN"), this))
    , m_count(theme::plainLabel(QString(), this))
    , m_feeds(new FeedChips(this))
    , m_noFeeds(theme::plainLabel(QStringLiteral("no feeds — grant below"), this))
    , m_missing(new QWidget(this))
    , m_field(new QLineEdit(this))
    , m_grant(new QPushButton(QStringLiteral("GRANT"), this))
    , m_error(theme::plainLabel(QString(), this))
{
    setObjectName(QStringLiteral("AdminSection"));
    // The section spans the panel; its body keeps to 640 px. A width cap on the section itself
    // would let its parent ask the chip flows for their height at the panel's full width.
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("body"));
    m_body->setMaximumWidth(640);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(style::FLUSH);
    // The body has all the stretch, so it fills the row up to its 640 px; beyond that the spacer
    // takes the rest. In an 800 px section the body stays 640 px wide, on the left.
    outer->addWidget(m_body, 1);
    outer->addStretch(0);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(SECTION);
    column->setSpacing(7);

    // The name, handle and badge wrap among themselves in a narrow panel; the count keeps to the
    // right end.
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* who = new QWidget(m_body);
    who->setObjectName(QStringLiteral("who"));
    auto* whoFlow = new FlowLayout(who, 8, 2);
    whoFlow->setContentsMargins(style::FLUSH);
    whoFlow->setCenteredRows(true);
    m_name->setObjectName(QStringLiteral("name"));
    setTone(m_name, Tone::Amber);
    m_handle->setObjectName(QStringLiteral("handle"));
    setTone(m_handle, Tone::Muted);
    applyFont(m_handle, style::HINT);
    m_badge->setObjectName(QStringLiteral("badge"));
    theme::setRole(m_badge, "admin-badge");
    applyFont(m_badge, style::BADGE);
    m_count->setObjectName(QStringLiteral("count"));
    setTone(m_count, Tone::Muted);
    applyFont(m_count, style::SMALL);
    whoFlow->addWidget(m_name);
    whoFlow->addWidget(m_handle);
    whoFlow->addWidget(m_badge);
    head->addWidget(who, 1);
    head->addWidget(m_count, 0, Qt::AlignTop);
    column->addLayout(head);

    connect(m_feeds, &FeedChips::revoked, this, &AdminSection::revoked);
    column->addWidget(m_feeds);
    m_noFeeds->setObjectName(QStringLiteral("noFeeds"));
    setTone(m_noFeeds, Tone::Muted);
    applyFont(m_noFeeds, style::HINT);
    column->addWidget(m_noFeeds);
    auto* missing = new FlowLayout(m_missing, 6, 6);
    missing->setContentsMargins(style::FLUSH);
    column->addWidget(m_missing);

    // The field and its button wrap in a narrow panel rather than widen it.
    auto* formBox = new QWidget(m_body);
    formBox->setObjectName(QStringLiteral("form"));
    auto* form = new FlowLayout(formBox, 6, 6);
    form->setContentsMargins(style::FLUSH);
    form->setCenteredRows(true);
    m_field->setObjectName(QStringLiteral("grantField"));
    m_field->setAccessibleName(QStringLiteral("feed to grant"));
    theme::setRole(m_field, "wl-input");
    applyFont(m_field, style::HINT);
    theme::setUpperCase(m_field);
    theme::setPlaceholder(m_field, QStringLiteral("grant feed… e.g. SPY"));
    m_field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_field->setFixedWidth(180);
    m_grant->setObjectName(QStringLiteral("grant"));
    theme::setRole(m_grant, "arm");
    applyFont(m_grant, style::SPACED);
    m_grant->setCursor(Qt::PointingHandCursor);
    form->addWidget(m_field);
    form->addWidget(m_grant);
    column->addWidget(formBox);
    // Last in the section: showing it moves nothing above it, the pressed chip included.
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    setTone(m_error, Tone::Neg);
    applyFont(m_error, style::HINT);
    m_error->hide();
    column->addWidget(m_error);

    connect(m_field, &QLineEdit::returnPressed, this, &AdminSection::submit);
    connect(m_grant, &QPushButton::clicked, this, &AdminSection::submit);
}

// Runs again for each new roster. It leaves the grant field and the error line alone: the typed
// text stays, and an error stays until setError() is called.
void AdminSection::setUser(const core::AdminUser& user, const QStringList& missing)
{
    m_name->setText(user.displayName);
    m_handle->setText(QStringLiteral("@") + user.username);
    m_badge->setVisible(user.role == QLatin1String("admin"));
    m_count->setText(feedCount(user));

    m_feeds->setCodes(user.entitlements);
    m_feeds->setVisible(!user.entitlements.isEmpty());
    m_noFeeds->setVisible(user.entitlements.isEmpty());

    clearFlow(m_missing);
    // The old chips are now waiting for deletion, so the list must not keep pointers to them.
    m_grantChips.clear();
    for (const QString& code : missing) {
        auto* chip = new QPushButton(buttonText(QStringLiteral("+ ") + feedLabel(code)), m_missing);
        theme::setRole(chip, "wl-chip");
        applyFont(chip, style::HINT);
        chip->setCursor(Qt::PointingHandCursor);
        // Tab reaches the chip, but a click on it does not take the focus from the grant field.
        chip->setFocusPolicy(Qt::TabFocus);
        // The signal carries the full code, prefix included; the label above is for reading only.
        connect(chip, &QPushButton::clicked, this, [this, code] { emit granted(code); });
        m_missing->layout()->addWidget(chip);
        chip->show();
        m_grantChips.append(chip);
    }
    m_missing->setVisible(!missing.isEmpty());
}

// Blank input does nothing. The field is cleared before the signal goes out, and its textChanged
// also empties the panel's stored copy in m_typed, so a later section for this user does not bring
// back a code already sent.
void AdminSection::submit()
{
    const std::optional<QString> code = grantCode(m_field->text());
    if (!code)
        return;
    m_field->clear();
    emit granted(*code);
}

void AdminSection::setError(const QString& error)
{
    m_error->setText(QStringLiteral("✗ ") + error);
    m_error->setVisible(!error.isEmpty());
}

// Draws the dividing line under the section, as wide as the body rather than the panel. It lies in
// the last pixel row, inside the 11 px foot margin, so no text meets it.
void AdminSection::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRect(m_body->x(), height() - 1, m_body->width(), 1), theme::ROW);
}

AdminPanel::AdminPanel(QWidget* parent)
    : QWidget(parent)
    , m_error(theme::plainLabel(QString(), this))
    , m_rosterError(theme::plainLabel(QString(), this))
{
    setObjectName(QStringLiteral("AdminPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::BODY);
    column->setSpacing(0);
    auto* hint = new Hint(
        { hintText(QStringLiteral("Feed grants per user — ")), hintBold(QStringLiteral("✕")),
            hintText(QStringLiteral(
                " revokes, chips grant. Live sessions re-filter instantly: the user's monitor and "
                "walls follow without a re-login. Registration still lands on the basic tier.")) },
        this);
    hint->setContentsMargins(HINT_FOOT);
    column->addWidget(hint);
    for (QLabel* line : { m_error, m_rosterError }) {
        line->setWordWrap(true);
        theme::setRole(line, "fn-error");
        line->hide();
        column->addWidget(line);
    }
    m_error->setObjectName(QStringLiteral("error"));
    m_rosterError->setObjectName(QStringLiteral("rosterError"));
    column->addStretch(1);
    // The column now holds the hint, two error lines and the stretch: four items, so the first
    // section goes in at index 3, where the stretch is now, and pushes it down.
    m_column = column;
    // Sections go straight into the column, before the stretch: a nested layout would keep the
    // height it measured for a section whose chips have since wrapped.
    m_firstSection = column->count() - 1;
    // The rows are built from m_roster when the export calls for them, so they follow the latest
    // answer; after a failed read only the heading row is left.
    new CsvExport(
        this,
        [this] {
            QList<QStringList> records { { QStringLiteral("NAME"), QStringLiteral("USER"),
                QStringLiteral("ROLE"), QStringLiteral("FEEDS"), QStringLiteral("GRANTED") } };
            for (const core::AdminUser& user : m_roster) {
                QStringList feeds;
                for (const QString& code : user.entitlements)
                    feeds << feedLabel(code);
                records << QStringList { user.displayName, QStringLiteral("@") + user.username,
                    user.role == QLatin1String("admin") ? QStringLiteral("ADMIN") : QString(),
                    feedCount(user), feeds.join(QLatin1Char(' ')) };
            }
            return records;
        },
        QStringLiteral("entitlements"));
    // Comes last, because apply() uses m_column and m_firstSection.
    load();
}

// Follows m_order, as m_sections is a hash and keeps no order. apply() brings both up to date, so
// each name here has its section.
QList<AdminSection*> AdminPanel::sections() const
{
    QList<AdminSection*> out;
    for (const QString& username : m_order)
        out.append(m_sections.value(username));
    return out;
}

void AdminPanel::load()
{
    core::fetchAdminUsers(
        this, [this](core::Result<QList<core::AdminUser>> answer) { apply(answer); });
}

// Sends one grant or revoke. Starting a change clears the errors of earlier ones, for every user.
// The answer carries the whole roster, so success needs no second read.
void AdminPanel::change(bool grant, const QString& username, const QString& code)
{
    setError(QString(), QString());
    // The username is captured by value, as the section that sent it may be gone when the answer
    // comes.
    auto done = [this, username](core::Result<QList<core::AdminUser>> answer) {
        if (answer) {
            apply(answer);
            return;
        }
        // Set before load(), as apply() looks at a section's error line when it drops the section.
        setError(username, answer.error().message);
        // Show the service's state again: the change may have half happened.
        load();
    };
    if (grant)
        core::adminGrant(this, username, code, done);
    else
        core::adminRevoke(this, username, code, done);
}

// Makes the screen match the answer: sections are created or refreshed, those of users no longer
// listed are dropped, and the rest are put in roster order. A failed read counts as an empty
// roster, so every section goes and the roster error shows.
void AdminPanel::apply(const core::Result<QList<core::AdminUser>>& answer)
{
    // Several changes may be in flight; whichever answer comes last is what shows.
    m_roster = answer ? *answer : QList<core::AdminUser> {};
    m_rosterError->setText(QStringLiteral("✗ ")
        + (answer                                  ? QString()
                : answer.error().message.isEmpty() ? QStringLiteral("admin roster failed")
                                                   : answer.error().message));
    m_rosterError->setVisible(!answer);

    const QStringList known = knownCodes(m_roster);
    QStringList order;
    for (const core::AdminUser& user : std::as_const(m_roster)) {
        // A repeated username keeps its first entry, since sections are keyed by name.
        if (order.contains(user.username))
            continue;
        order.append(user.username);
        AdminSection* section = m_sections.value(user.username);
        if (!section) {
            section = new AdminSection(this);
            const QString username = user.username;
            connect(section, &AdminSection::granted, this,
                [this, username](const QString& code) { change(true, username, code); });
            connect(section, &AdminSection::revoked, this,
                [this, username](const QString& code) { change(false, username, code); });
            // Put back before textChanged is connected, so restoring the text is not recorded as
            // typing. A user who left the roster and returned finds the half-typed code again.
            section->grantField()->setText(m_typed.value(username));
            connect(section->grantField(), &QLineEdit::textChanged, this,
                [this, username](const QString& text) { m_typed.insert(username, text); });
            m_sections.insert(username, section);
        }
        section->setUser(user, missingCodes(user, known));
    }
    for (auto it = m_sections.begin(); it != m_sections.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        // A failed change to a user who has since left the roster still says why.
        if (it.value()->errorLine()->isVisible()) {
            m_error->setText(it.value()->errorLine()->text());
            m_error->show();
        }
        it.value()->hide();
        it.value()->deleteLater();
        it = m_sections.erase(it);
    }
    // Every listed section is taken out first, so the indices below count up without gaps: 3 and 4
    // for two users. Dropped sections may stay in the column until they are deleted, but they are
    // hidden and end up after these.
    for (const QString& username : order)
        m_column->removeWidget(m_sections.value(username));
    int at = m_firstSection;
    for (const QString& username : order)
        m_column->insertWidget(at++, m_sections.value(username));
    m_order = order;
}

// Sets the message in one section and clears it in all the others. An empty error clears every
// line, the one above the roster included, which is how change() starts.
void AdminPanel::setError(const QString& username, const QString& error)
{
    for (AdminSection* section : std::as_const(m_sections))
        section->setError(section == m_sections.value(username) ? error : QString());
    // A user the roster no longer lists has no section to show it in.
    const bool listed = m_sections.contains(username);
    m_error->setText(QStringLiteral("✗ ") + error);
    m_error->setVisible(!error.isEmpty() && !listed);
}

} // namespace verdanix::ui
