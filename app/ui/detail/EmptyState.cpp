#include "app/ui/detail/EmptyState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ostrel::ui {

EmptyState::EmptyState(QWidget* parent) : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    v->addStretch(1);
    title_ = new QLabel;
    QFont font = title_->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setWeight(QFont::DemiBold);
    title_->setFont(font);
    title_->setAlignment(Qt::AlignHCenter);
    title_->setObjectName("emptyTitle");
    description_ = new QLabel;
    description_->setAlignment(Qt::AlignHCenter);
    description_->setWordWrap(true);
    description_->setForegroundRole(QPalette::PlaceholderText);
    description_->setMaximumWidth(420);
    // As wide as it may be, up to its greatest width, and as high as its lines at that width: placed
    // by an alignment, it took a narrow guess's width and one line's height, and lost the rest.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    description_->setSizePolicy(policy);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(description_, 100);
    centred->addStretch(1);
    actions_ = new QHBoxLayout;
    actions_->addStretch(1);
    actions_->addStretch(1);
    v->addWidget(title_);
    v->addLayout(centred);
    v->addLayout(actions_);
    v->addStretch(1);
}

void EmptyState::set(const QString& title, const QString& description) {
    title_->setText(title);
    description_->setText(description);
    description_->setVisible(!description.isEmpty());
    while (actions_->count() > 2) {
        auto* item = actions_->takeAt(1);
        delete item->widget();
        delete item;
    }
}

QString EmptyState::title() const { return title_->text(); }

}  // namespace ostrel::ui
