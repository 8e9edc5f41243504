/*
 * Draws one credential as a vertical column: a rounded header with the name and an eye button that
 * asks the state to toggle expansion. refresh() reads the state and builds or drops three optional
 * parts. These are the expanded area, inserted just under the header; a "Viroduda" autofill
 * button, added after it; and a LockOverlay over the whole row. LockOverlay paints a grey cover
 * with a fingerprint and turns a left-button release inside it into a biometric request. The list
 * calls refresh whenever expansion or state changes, and measures the row right after.
 */
#include "credential_row_view.hpp"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "credential_list_icons.hpp"
#include "icon_cache.hpp"
#include "rounded_box.hpp"

namespace quillmar::views {

// Grey over the whole row: "Authenticate Biometric ID" and a fingerprint at the right end. A
// press anywhere on it asks for the biometric panel.
class LockOverlay : public QWidget {
  public:
    LockOverlay(CredentialListState& state, QWidget* parent) : QWidget(parent), state_(state) {
        setObjectName(QStringLiteral("lockOverlay"));
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Grey at 82% alpha, rounded with the same 12 px radius as the header box.
        QColor grey(142, 142, 147);
        grey.setAlphaF(0.82);
        painter.setBrush(grey);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        QFont font = painter.font();
        font.setPixelSize(11);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Authenticate Biometric ID"));
        const int side = 13;
        // A 13 px square, 10 px from the right edge and centred vertically.
        const QRect symbol(width() - 10 - side, (height() - side) / 2, side, side);
        // The fingerprint drawn in white, as on the action strip: drawn arcs at this size merge
        // into a blot.
        painter.drawPixmap(symbol, iconPixmap(QStringLiteral("fingerprint_2_whitestroke"),
                                              symbol.size(), devicePixelRatioF()));
    }
    // Accepting the press keeps it from the widgets underneath and makes the release come here.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Fires only when the release lands inside, so dragging off the overlay cancels the
        // request.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            state_.authenticateBiometric();
        }
        event->accept();
    }

  private:
    CredentialListState& state_;
};

CredentialRowView::CredentialRowView(const CredentialDisplay& display, CredentialListState& state,
                                     ThemeManager& theme, LoggerProtocol& logger, QWidget* parent)
    : QWidget(parent), display_(display), state_(state), theme_(theme), logger_(logger) {
    setObjectName(QStringLiteral("credentialRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new RoundedBox(theme.colors.whiteBodyffffff, theme.colors.borderColor, 12, this);
    header->setObjectName(QStringLiteral("rowHeader"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 8, 12, 8);
    auto* name = new QLabel(header);
    name->setObjectName(QStringLiteral("rowName"));
    name->setFont(theme.fonts.body);
    name->setStyleSheet(colourStyle(theme.colors.blackBody14142b));
    name->setTextFormat(Qt::PlainText);
    name->setText(QString::fromStdString(display.displayName));
    // One line, cut at the row's width rather than widening the row.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(name, 1);
    expand_ = makeIconButton(QStringLiteral("eye-icn"), header);
    expand_->setObjectName(QStringLiteral("expandButton"));
    // Toggles by id; the state then reports the change and the list refreshes its rows.
    connect(expand_, &QToolButton::clicked, this, [this] { state_.toggleExpanded(display_.id); });
    headerRow->addWidget(expand_);
    column->addWidget(header);
    // Refreshing at once gives a row made while already expanded or locked its parts before it is
    // first measured.
    refresh();
}

bool CredentialRowView::isLocked() const {
    // The overlay is kept once made and only hidden, so visibility is the test.
    return overlay_ != nullptr && overlay_->isVisible();
}

QWidget* CredentialRowView::lockOverlay() const {
    return overlay_;
}

const std::vector<CredentialFieldRowView*>& CredentialRowView::fieldRows() const {
    return fieldRows_;
}

bool CredentialRowView::refresh() {
    const bool expanded = state_.expandedCredentialUid() == display_.id;
    const bool wasExpanded = isExpanded();
    const bool hadViroduda = viroduda_ != nullptr;
    setExpanded(expanded);
    // The button exists only while the row is expanded and the state has an active context. It is
    // deleted at once when either stops being true.
    const bool offerViroduda = expanded && state_.hasActiveContext();
    if (offerViroduda && viroduda_ == nullptr) {
        viroduda_ = new QPushButton(QStringLiteral("Viroduda"), this);
        viroduda_->setObjectName(QStringLiteral("virodudaButton"));
        viroduda_->setFont(theme_.fonts.body);
        viroduda_->setCursor(Qt::PointingHandCursor);
        viroduda_->setStyleSheet(
            QStringLiteral("QPushButton { color: white; background: rgb(0, 122, 255); border: "
                           "none; border-radius: 8px; padding: 8px 0; }"));
        connect(viroduda_, &QPushButton::clicked, this, [this] { state_.autofill(display_); });
        // Added last, so it stays below the expanded area, which is inserted at index 1.
        static_cast<QVBoxLayout*>(layout())->addWidget(viroduda_);
        viroduda_->show();
    } else if (!offerViroduda && viroduda_ != nullptr) {
        delete viroduda_;
        viroduda_ = nullptr;
    }
    // Only BLE-only rows evaluate the session.
    const bool locked = display_.onlyble && !state_.isBiometricSessionValid();
    // Made on first need and sized to the whole row; resizeEvent keeps it that size afterwards.
    if (locked && overlay_ == nullptr) {
        overlay_ = new LockOverlay(state_, this);
        overlay_->setGeometry(rect());
    }
    if (overlay_ != nullptr) {
        overlay_->setVisible(locked);
        // Raised each time so it stays above children added after it, such as the Viroduda button.
        overlay_->raise();
    }
    // Returns true when the expansion or the button changed, which are the two parts that change
    // the row's height.
    return wasExpanded != expanded || hadViroduda != (viroduda_ != nullptr);
}

void CredentialRowView::setExpanded(bool expanded) {
    // Repeated refreshes of an already expanded row leave its field rows, and any revealed values,
    // in place.
    if (expanded == isExpanded()) {
        return;
    }
    if (!expanded) {
        // Collapsing drops the field rows, and with them any revealed password.
        delete expandedArea_;
        expandedArea_ = nullptr;
        fieldRows_.clear();
        return;
    }
    expandedArea_ = display_.fields.empty() ? buildNoFieldsBlock() : buildFieldList();
    // Index 1 places it between the header and any Viroduda button.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, expandedArea_);
    // Shown now, not when the layout gets to it: the list measures this row right away.
    expandedArea_->show();
}

QWidget* CredentialRowView::buildFieldList() {
    auto* box = new RoundedBox(theme_.colors.white, theme_.colors.borderColor, 12, this);
    box->setObjectName(QStringLiteral("fieldList"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    for (const auto& field : display_.fields) {
        fieldRows_.push_back(
            new CredentialFieldRowView(field, state_.label(field.title), theme_, logger_, box));
        column->addWidget(fieldRows_.back());
    }
    return box;
}

QWidget* CredentialRowView::buildNoFieldsBlock() {
    auto* box = new RoundedBox(theme_.colors.white, theme_.colors.borderColor, 12, this);
    box->setObjectName(QStringLiteral("noFieldsBlock"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    const auto caption = [this, box](const QString& text) {
        auto* label = new QLabel(text, box);
        label->setFont(theme_.fonts.caption);
        label->setStyleSheet(colourStyle(theme_.colors.grayBody6e737c));
        label->setWordWrap(true);
        return label;
    };
    // The website block appears only when there is a URL; the encrypted notice is always shown.
    if (!display_.url.empty()) {
        column->addWidget(caption(QStringLiteral("Website")));
        auto* url = new QLabel(QString::fromStdString(display_.url), box);
        url->setObjectName(QStringLiteral("websiteText"));
        url->setFont(theme_.fonts.body);
        url->setStyleSheet(colourStyle(theme_.colors.blackBody14142b));
        url->setTextFormat(Qt::PlainText);
        url->setTextInteractionFlags(Qt::TextSelectableByMouse);
        url->setWordWrap(true);
        column->addWidget(url);
    }
    auto* notice = caption(QStringLiteral(
        "Credential fields are encrypted. Sign in to view/fill username and password."));
    notice->setObjectName(QStringLiteral("encryptedNotice"));
    column->addWidget(notice);
    return box;
}

void CredentialRowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The overlay covers the row at every size, including after relayout sets the row's geometry.
    if (overlay_ != nullptr) {
        overlay_->setGeometry(rect());
    }
}

}  // namespace quillmar::views
