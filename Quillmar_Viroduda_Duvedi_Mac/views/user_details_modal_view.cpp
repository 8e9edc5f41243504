/*
 * Builds the user-details card: a header with a tinted reload button, a hint row with a faded pen
 * icon, and a scrolling list filled from the model's personal-info reading. The constructor builds
 * the list once with rows_ empty, so the empty state shows until the first evaluation. evaluate()
 * reads the model's current reading, logs its outcome and hands it to rebuildList() only when the
 * rows differ or it is the first evaluation. rebuildList() deletes every widget in listLayout_ and
 * refills it with either the empty-state box or one makeRow() box per row. The tokens in
 * subscriptions_ end with the view.
 */
#include "user_details_modal_view.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>

#include "icon_cache.hpp"
#include "input_manager.hpp"
#include "modal_parts.hpp"
#include "view_subscriptions.hpp"

namespace quillmar::views {

namespace {

// Draws source at 50% opacity onto a transparent pixmap of the same pixel size; copying the device
// pixel ratio keeps a high-DPI icon at its logical size.
QPixmap halfOpaque(const QPixmap& source) {
    QPixmap faded(source.size());
    faded.setDevicePixelRatio(source.devicePixelRatio());
    // A new QPixmap's content is uninitialised, so it is cleared before painting over it.
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(0.5);
    painter.drawPixmap(0, 0, source);
    return faded;
}

// The picture's shape in one colour.
QPixmap tinted(const QPixmap& source, const QColor& color) {
    QPixmap result(source.size());
    result.setDevicePixelRatio(source.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawPixmap(0, 0, source);
    // SourceIn keeps the fill colour only where the drawn picture has alpha: a pixel of alpha 128
    // becomes `color` at alpha 128, and a transparent pixel stays transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), source.size()), color);
    return result;
}

}  // namespace

// refresh_, listHost_ and listLayout_ start without a parent; the widgets are reparented when
// added to layouts, and listLayout_ is installed on listHost_.
UserDetailsModalView::UserDetailsModalView(const ViewEnvironment& environment, ThemeManager& theme,
                                           QWidget* parent)
    : ModalCard(theme, parent),
      environment_(environment),
      theme_(theme),
      refresh_(new QToolButton),
      listHost_(new QWidget),
      listLayout_(new QVBoxLayout(listHost_)) {
    const AppColors& colors = theme.colors;
    QVBoxLayout* card = contentLayout();
    // Zero margins and spacing on the card, so only the header, hint and body rows set the gaps.
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(0);

    refresh_->setObjectName(QStringLiteral("refreshButton"));
    refresh_->setIcon(QIcon(tinted(
        style()->standardIcon(QStyle::SP_BrowserReload).pixmap(QSize(14, 14), devicePixelRatioF()),
        colors.grayBody6e737c)));
    refresh_->setIconSize(QSize(14, 14));
    refresh_->setAutoRaise(true);
    refresh_->setToolTip(QObject::tr("Refresh personal info"));
    refresh_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; }"));
    card->addWidget(makeHeader(QObject::tr("User Details"), theme, 20, 12, refresh_));

    auto* hint = new QWidget;
    auto* hintLayout = new QHBoxLayout(hint);
    hintLayout->setContentsMargins(24, 0, 24, 8);
    hintLayout->setSpacing(6);
    auto* pen = new QLabel;
    pen->setFixedSize(12, 12);
    pen->setPixmap(
        halfOpaque(iconPixmap(QStringLiteral("pen-nib"), QSize(12, 12), devicePixelRatioF())));
    hintLayout->addWidget(pen);
    hintLayout->addWidget(makeText(QObject::tr(kHint), theme.fonts.caption, colors.grayBody6e737c));
    hintLayout->addStretch(1);
    card->addWidget(hint);

    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(24, 0, 24, 24);
    bodyLayout->setSpacing(0);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(8);
    bodyLayout->addWidget(listHost_);
    bodyLayout->addStretch(1);
    // The scroll body takes stretch factor 1 and fills the remaining height; the stretch in
    // bodyLayout keeps a few rows at the top.
    card->addWidget(makeScrollBody(body), 1);

    QObject::connect(refresh_, &QToolButton::clicked, this, [this] { refreshPersonalInfo(); });

    // The delivered value is ignored; evaluate() reads the property's current value from the model
    // itself.
    const auto reevaluate = [](UserDetailsModalView& view, const auto&) { view.evaluate(); };
    subscriptions_.push_back(observeAssignments(
        environment_.model->credentialRecords().personalInfo, environment_, this, reevaluate));
    // rows_ is still empty here, so this shows the empty state before the first show.
    rebuildList();
}

void UserDetailsModalView::showEvent(QShowEvent* event) {
    ModalCard::showEvent(event);
    // std::exchange returns the old flag and sets it, so only the first show evaluates; showing
    // again after a hide does not.
    if (!std::exchange(appeared_, true)) {
        evaluate();
    }
}

void UserDetailsModalView::refreshPersonalInfo() {
    evaluate();
}

void UserDetailsModalView::storeTextForTyping(const std::string& value) {
    InputManager::shared().keepForTyping(value);
    environment_.logger->info("Text stored for typing");
}

void UserDetailsModalView::evaluate() {
    // The count forces the first evaluation to rebuild even when the reading equals rows_: an
    // empty reading against the empty rows_ still runs rebuildList().
    ++evaluations_;
    const PersonalInfoReading& reading = environment_.model->credentialRecords().personalInfo.get();
    logPersonalInfoOutcome(reading.outcome, *environment_.logger);
    // Unchanged rows skip the rebuild, so existing row widgets and pen buttons stay in place.
    if (reading.rows != rows_ || evaluations_ == 1) {
        rows_ = reading.rows;
        rebuildList();
    }
}

void UserDetailsModalView::rebuildList() {
    // Deleting each item's widget also deletes its child pen button and that button's connection.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const AppColors& colors = theme_.colors;
    // Only a missing reading shows the empty state; an engaged but empty vector leaves the list
    // with no rows at all.
    if (!rows_) {
        auto* empty = makeCardBox(theme_);
        empty->setObjectName(QStringLiteral("emptyState"));
        auto* layout = new QVBoxLayout(empty);
        layout->setContentsMargins(0, 24, 0, 24);
        QLabel* text = makeText(QObject::tr("No personal information found"), theme_.fonts.body,
                                colors.grayBody6e737c);
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
        listLayout_->addWidget(empty);
        return;
    }
    for (const PersonalInfoRow& row : *rows_) {
        listLayout_->addWidget(makeRow(row));
    }
}

QWidget* UserDetailsModalView::makeRow(const PersonalInfoRow& row) {
    const AppColors& colors = theme_.colors;
    auto* box = makeCardBox(theme_);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    auto* pen = new QToolButton;
    pen->setObjectName(QStringLiteral("penButton"));
    pen->setIcon(QIcon(iconPixmap(QStringLiteral("pen-nib"), QSize(16, 16), devicePixelRatioF())));
    pen->setIconSize(QSize(16, 16));
    pen->setAutoRaise(true);
    pen->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // A row with an empty value shows "—" and its pen stays disabled.
    pen->setEnabled(!row.value.empty());
    // The value is copied into the lambda, so a click stores this row's text even after rows_
    // changes.
    QObject::connect(pen, &QToolButton::clicked, this,
                     [this, value = row.value] { storeTextForTyping(value); });
    layout->addWidget(pen);
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    text->addWidget(
        makeText(QString::fromStdString(row.label), theme_.fonts.caption, colors.grayBody6e737c));
    QLabel* value =
        makeText(row.value.empty() ? QStringLiteral("—") : QString::fromStdString(row.value),
                 theme_.fonts.body, colors.blackBody14142b);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->addWidget(value);
    layout->addLayout(text, 1);
    return box;
}

// Walks listLayout_ in order and takes the first penButton found under each row widget. The
// empty-state box has none, so the result is then empty.
std::vector<QAbstractButton*> UserDetailsModalView::penButtons() const {
    std::vector<QAbstractButton*> pens;
    for (int i = 0; i < listLayout_->count(); ++i) {
        if (QWidget* row = listLayout_->itemAt(i)->widget()) {
            if (auto* pen = row->findChild<QToolButton*>(QStringLiteral("penButton"))) {
                pens.push_back(pen);
            }
        }
    }
    return pens;
}

}  // namespace quillmar::views
