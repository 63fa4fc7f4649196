/*
 * Builds a form of number boxes from a study's kind and reads the boxes back into a study. The
 * parameter names decide how many boxes there are, and box order ties each one to the fields a, b
 * and c. Pressing OK reports the result and closes the dialog only if the edited study is valid.
 */
#include "components/functions/StudyEditor.h"

#include "components/panel/ViewStyle.h"
#include "theme.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>

namespace verdanix::ui {

// The position in the list is the meaning: name 0 labels field a, name 1 field b, name 2 field c.
// At most three names fit, since the dialog indexes three-element arrays with them. An empty list
// gives a dialog with buttons only.
QStringList studyParamNames(core::StudyKind kind)
{
    switch (kind) {
    case core::StudyKind::Sma:
    case core::StudyKind::Ema:
    case core::StudyKind::Atr:
    case core::StudyKind::Rsi:
        return { QStringLiteral("period") };
    case core::StudyKind::Bollinger:
        return { QStringLiteral("period"), QStringLiteral("k (σ)") };
    case core::StudyKind::Stochastic:
        return { QStringLiteral("%K"), QStringLiteral("%D"), QStringLiteral("smooth") };
    case core::StudyKind::Macd:
        return { QStringLiteral("fast"), QStringLiteral("slow"), QStringLiteral("signal") };
    case core::StudyKind::Vwap:
    case core::StudyKind::Obv:
        return {};
    }
    return {};
}

StudyEditor::StudyEditor(const core::StudySpec& spec, QWidget* parent)
    : QDialog(parent)
    , m_spec(spec)
{
    setWindowTitle(core::studyKeyword(spec.kind));
    auto* form = new QFormLayout(this);
    const double values[] = { spec.a, spec.b, spec.c };
    const QStringList names = studyParamNames(spec.kind);
    for (int i = 0; i < names.size(); ++i) {
        auto* box = new QDoubleSpinBox(this);
        const bool isK = spec.kind == core::StudyKind::Bollinger && i == 1;
        // Decimals and range are set before the value, because a spin box rounds and clamps what
        // it is given. With the default maximum of 99.99, a period of 200 would be cut down.
        box->setDecimals(isK ? 1 : 0);
        box->setRange(isK ? 0.1 : 1, isK ? 10 : 500);
        box->setSingleStep(isK ? 0.5 : 1);
        box->setValue(values[i]);
        form->addRow(names[i], box);
        m_boxes.append(box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // A MACD whose fast average is not the shorter one is refused; the dialog stays open.
        const core::StudySpec edited = this->spec();
        if (!edited.valid())
            return;
        // Written with this-> because the local study of the same name hides the signal. It is
        // emitted before accept(), so listeners get the study before the dialog finishes.
        emit this->edited(edited);
        accept();
    });
    if (!m_boxes.isEmpty())
        m_boxes.first()->setFocus();
}

// Starts from the study passed in, so the kind and any field without a box keep their values. For
// a one-parameter study only a is overwritten.
core::StudySpec StudyEditor::spec() const
{
    core::StudySpec s = m_spec;
    double* fields[] = { &s.a, &s.b, &s.c };
    for (int i = 0; i < m_boxes.size(); ++i)
        *fields[i] = m_boxes[i]->value();
    return s;
}

} // namespace verdanix::ui
