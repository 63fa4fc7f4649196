#pragma once

#include "lib/Error.h"
#include "lib/records.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace verdanix::ui {

class FeedChips;

/// The code a grant field sends: the typed text trimmed, with "md." put in front unless it
/// already begins with it in any letter case; otherwise sent as typed. None when blank.
std::optional<QString> grantCode(const QString& typed);
/// A feed code as shown: without its "md." prefix.
QString feedLabel(const QString& code);
/// Every code some user of the roster holds, once each, in plain character order.
QStringList knownCodes(const QList<core::AdminUser>& roster);
/// The known codes `user` does not hold, in the same order: the "+" chips.
QStringList missingCodes(const core::AdminUser& user, const QStringList& known);
/// "3 feeds".
QString feedCount(const core::AdminUser& user);

/// One user of the roster: head line, feed chips with a revoke cross, "+" chips of the known codes
/// the user lacks, and a grant field. The field keeps what is typed while the user's feeds change.
class AdminSection final : public QWidget
{
    Q_OBJECT
public:
    explicit AdminSection(QWidget* parent = nullptr);
    void setUser(const core::AdminUser& user, const QStringList& missing);

    QLabel* nameLabel() const { return m_name; }
    friend struct TestAccess;
    QLabel* badge() const { return m_badge; }
    QLineEdit* grantField() const { return m_field; }
    /// What the section shows, at most 640 px wide.
    QWidget* body() const { return m_body; }
    /// The red line under the grant form of the last failed change to this user; hidden when
    /// there is none.
    QLabel* errorLine() const { return m_error; }
    /// "✗ " and `error`, or nothing for an empty one.
    void setError(const QString& error);

signals:
    void granted(const QString& code);
    void revoked(const QString& code);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void submit();

    QWidget* m_body = nullptr;
    QLabel* m_name;
    QLabel* m_handle;
    QLabel* m_badge;
    QLabel* m_count;
    FeedChips* m_feeds;
    QLabel* m_noFeeds;
    QWidget* m_missing;
    QLineEdit* m_field;
    QPushButton* m_grant;
    QLabel* m_error;
    QList<QPushButton*> m_grantChips;
};

/// ADMN: the roster of users and their feed grants, for administrators. A cross revokes, a chip
/// or the field grants; every change answers with the whole roster. A failed change shows its
/// message in the section of the user it was for, under that user's controls, so nothing above
/// it moves, and reads the roster again. For anyone else the service's refusal stands alone.
class AdminPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit AdminPanel(QWidget* parent = nullptr);

    /// The red line of the last failed change above the roster, for a change to a user the
    /// roster no longer lists; hidden when there is none.
    QLabel* errorLine() const { return m_error; }
    /// The red line of a failed roster read; hidden when there is none.
    QLabel* rosterError() const { return m_rosterError; }
    /// The sections on screen, in roster order.
    QList<AdminSection*> sections() const;
    const QList<core::AdminUser>& roster() const { return m_roster; }

private:
    void load();
    void change(bool grant, const QString& username, const QString& code);
    void apply(const core::Result<QList<core::AdminUser>>& answer);
    /// Shows a failed change's message with the user it was for; empty clears every one.
    void setError(const QString& username, const QString& error);

    QLabel* m_error;
    QLabel* m_rosterError;
    QVBoxLayout* m_column = nullptr;
    int m_firstSection = 0; ///< where the sections start in the column
    QList<core::AdminUser> m_roster;
    QHash<QString, AdminSection*> m_sections;
    QStringList m_order;
    QHash<QString, QString> m_typed; ///< grant field texts by username, kept across reads
};

} // namespace verdanix::ui
