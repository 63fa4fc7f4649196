#pragma once

#include "lib/studies.h"

#include <QDialog>
#include <QList>

class QDoubleSpinBox;

namespace verdanix::ui {

/// A small dialog that edits the parameters of one study: one spin box per parameter within the
/// limits the study accepts. Accepting it reports the edited study with edited().
class StudyEditor final : public QDialog
{
    Q_OBJECT
public:
    explicit StudyEditor(const core::StudySpec& spec, QWidget* parent = nullptr);

    /// The study with the values in the boxes now.
    core::StudySpec spec() const;
    friend struct TestAccess;

signals:
    void edited(const core::StudySpec& spec);

private:
    core::StudySpec m_spec;
    QList<QDoubleSpinBox*> m_boxes;
};

/// Parameter names of a kind, in order: "period"; "period", "k (σ)"; "%K", "%D", "smooth";
/// "fast", "slow", "signal".
QStringList studyParamNames(core::StudyKind kind);

} // namespace verdanix::ui
