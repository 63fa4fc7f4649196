#include "App.h"

#include "lib/auth.h"

#include <QLabel>
#include <QVBoxLayout>

namespace verdanix::ui {

App::App(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("App"));
    setAttribute(Qt::WA_StyledBackground);
    m_showsLogin = !core::loadAuth().has_value();

    auto* layout = new QVBoxLayout(this);
    auto* brand = new QLabel(QStringLiteral("VERDANIX"), this);
    brand->setObjectName(QStringLiteral("brand"));
    brand->setAlignment(Qt::AlignCenter);
    auto* tagline = new QLabel(QStringLiteral("crypto · equities · fx"), this);
    tagline->setObjectName(QStringLiteral("tagline"));
    tagline->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(brand);
    layout->addWidget(tagline);
    layout->addStretch(1);
}

} // namespace verdanix::ui
