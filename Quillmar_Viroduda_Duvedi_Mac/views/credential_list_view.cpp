/*
 * Runs a scrolling list of credential rows and the card that holds it, with a header, a search bar
 * and a hint. CredentialRowsArea works out each row's top from one fixed collapsed height plus the
 * measured height of the one expanded row. It then makes widgets only for the rows that meet the
 * viewport and drops the rest, except the expanded one. CredentialListView owns the
 * CredentialListState and passes button and text input to it. For each Change the state reports,
 * it calls reload, reload with the place kept, extend or refreshRows, then brings the bar controls
 * in line with applyBars. Scrolling and resizing both rerun relayout, which rebuilds laidOut_ and
 * tops_ together so that topPlace can pair them by index.
 */
#include "credential_list_view.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "credential_list_icons.hpp"
#include "icon_cache.hpp"
#include "rounded_box.hpp"

namespace quillmar::views {

// --- The rows ---

CredentialRowsArea::CredentialRowsArea(CredentialListState& state, ThemeManager& theme,
                                       LoggerProtocol& logger, QWidget* parent)
    : QAbstractScrollArea(parent),
      state_(state),
      theme_(theme),
      logger_(logger),
      empty_(new QLabel(viewport())) {
    setObjectName(QStringLiteral("credentialRows"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }"));
    empty_->setObjectName(QStringLiteral("emptyState"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFont(theme.fonts.body);
    empty_->setTextFormat(Qt::PlainText);
    empty_->setWordWrap(true);
    const QColor border = theme.colors.borderColor;
    empty_->setStyleSheet(
        QStringLiteral("QLabel { %1 background: white; border: 1px solid rgba(%2, %3, %4, %5); "
                       "border-radius: 12px; padding: 24px 8px; }")
            .arg(colourStyle(theme.colors.grayBody6e737c))
            .arg(border.red())
            .arg(border.green())
            .arg(border.blue())
            .arg(border.alphaF()));
    // Hidden until relayout finds the shown list empty; it is a child of the viewport, so relayout
    // places it there.
    empty_->hide();
}

int CredentialRowsArea::collapsedHeight() const {
    // Zero means not yet measured; the member is mutable so this const getter can cache it.
    // Example: a body font 17 px high gives max(17, 20) + 16 = 36.
    if (collapsedHeight_ == 0) {
        // The header of a row: the taller of the name line and the 20-point button, padded.
        const QFontMetrics metrics(theme_.fonts.body);
        collapsedHeight_ = std::max(metrics.height(), 20) + 16;
    }
    return collapsedHeight_;
}

CredentialRowView* CredentialRowsArea::rowWidget(const std::string& id) const {
    const auto found = rows_.find(id);
    return found == rows_.end() ? nullptr : found->second;
}

// An id with no widget is ignored, so callers may drop freely.
void CredentialRowsArea::drop(const std::string& id) {
    const auto found = rows_.find(id);
    if (found == rows_.end()) {
        return;
    }
    // Later: the press that led here may still be on its way through the row.
    found->second->hide();
    found->second->deleteLater();
    // The map entry goes now, so rowWidget stops returning this row at once, even though the
    // widget itself lives until the event loop deletes it.
    rows_.erase(found);
}

void CredentialRowsArea::reload(bool keepPlace) {
    // Must be read before anything changes: topPlace uses tops_ and the scroll value from the last
    // layout, and placeInShown still needs laidOut_ to be the former list.
    const std::optional<Place> top = keepPlace ? topPlace() : std::nullopt;
    // drop erases from rows_, so this takes begin() afresh each time instead of iterating over the
    // map while it shrinks.
    while (!rows_.empty()) {
        drop(rows_.begin()->first);
    }
    relayout(top ? placeInShown(*top) : std::nullopt);
}

std::optional<CredentialRowsArea::Place> CredentialRowsArea::topPlace() const {
    // Gives nothing when there has been no layout yet or when tops_ does not describe laidOut_,
    // since the index must be valid in both.
    if (!laidOut_ || tops_.empty() || tops_.size() != laidOut_->size()) {
        return std::nullopt;
    }
    const int scroll = verticalScrollBar()->value();
    const auto after = std::upper_bound(tops_.begin(), tops_.end(), scroll);
    // upper_bound finds the first top below the scroll position; the row before it is the one the
    // scroll position falls in. Example: tops 0, 48, 96 and scroll 50 give index 1.
    std::size_t index = after == tops_.begin() ? 0 : (after - tops_.begin()) - 1;
    // A row that ends above the viewport (its spacing is in sight) is not the top one.
    if (index + 1 < tops_.size() && tops_[index + 1] - kSpacing <= scroll) {
        ++index;
    }
    // The offset is the row's top minus the scroll, so it is negative when the row is partly
    // scrolled past. In the example above it is 48 − 40 = 8.
    return Place{index, tops_[index] - scroll};
}

std::optional<CredentialRowsArea::Place> CredentialRowsArea::placeInShown(
    const Place& place) const {
    // place comes from topPlace on this same laidOut_, so place.index is in range.
    const auto& former = *laidOut_;
    const auto& shown = state_.shownRecords();
    const std::string& id = former[place.index].id;
    // Mostly the row has kept its index, or moved by a few.
    for (std::size_t distance = 0; distance < 8; ++distance) {
        const std::size_t after = place.index + distance;
        if (after < shown.size() && shown[after].id == id) {
            return Place{after, place.offset};
        }
        // distance > 0 avoids testing the same index twice; distance ≤ place.index keeps the
        // unsigned subtraction from wrapping below zero.
        if (distance > 0 && distance <= place.index && place.index - distance < shown.size() &&
            shown[place.index - distance].id == id) {
            return Place{place.index - distance, place.offset};
        }
    }
    // Otherwise the first row from there on that is still listed, or else the last one before
    // it, among the rows about it: one pass over the list, with no map of all of it (a hundred
    // thousand rows would cost the main queue tens of milliseconds). Rows further off belong to
    // another list; the position is then left as it is.
    constexpr std::size_t kAround = 256;
    const std::size_t first = place.index > kAround ? place.index - kAround : 0;
    // A window of at most 512 former rows. Example: index 100 gives first 0 and last min(size,
    // 356).
    const std::size_t last = std::min(former.size(), place.index + kAround);
    // The string_view keys point into the ids held by *former, which laidOut_ keeps alive for this
    // call. emplace does not overwrite, so a repeated id keeps its lowest index.
    std::unordered_map<std::string_view, std::size_t> nearby;
    nearby.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) {
        nearby.emplace(former[i].id, i);
    }
    std::optional<std::pair<std::size_t, std::size_t>> best;  // former index, index now
    // Prefers former rows at or after the top row over those before it. Among the later rows the
    // closest one wins (smallest index); among the earlier rows the closest one also wins (largest
    // index). Example: at index 10, the candidates 7, 12 and 15 resolve to 12.
    const auto better = [&](std::size_t candidate) {
        if (!best) {
            return true;
        }
        const bool candidateAfter = candidate >= place.index;
        const bool bestAfter = best->first >= place.index;
        if (candidateAfter != bestAfter) {
            return candidateAfter;
        }
        return candidateAfter ? candidate < best->first : candidate > best->first;
    };
    // A single pass over the shown list. Because better is strict, when one former row appears
    // more than once in the shown list, its first shown position is kept.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto found = nearby.find(shown[i].id);
        if (found != nearby.end() && better(found->second)) {
            best = std::pair{found->second, i};
        }
    }
    if (!best) {
        return std::nullopt;
    }
    // The offset carries over unchanged, so the matched row keeps its distance from the viewport
    // top.
    return Place{best->second, place.offset};
}

// Only live widgets are refreshed, meaning the rows in sight and the expanded one. A relayout
// follows because expanding or collapsing changes heights.
void CredentialRowsArea::refreshRows() {
    for (const auto& [id, row] : rows_) {
        row->refresh();
    }
    relayout();
}

// relayout looks rows up by id, so widgets already made for rows still in sight are reused rather
// than rebuilt.
void CredentialRowsArea::extend() {
    relayout();
}

void CredentialRowsArea::relayout(std::optional<Place> place) {
    // laidOut_ and tops_ are replaced together here; topPlace depends on them matching.
    laidOut_ = state_.shownList();
    const auto& records = *laidOut_;
    // Clamped to 0 when the viewport is narrower than the two paddings.
    const int width = std::max(0, viewport()->width() - 2 * kHorizontalPadding);
    const auto& expanded = state_.expandedCredentialUid();

    // The expanded row is measured from its widget; every other row has the collapsed height.
    std::size_t expandedIndex = records.size();
    CredentialRowView* expandedRow = nullptr;
    if (expanded) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].id == *expanded) {
                expandedIndex = i;
                break;
            }
        }
        // The expanded row's widget is made even when it is out of sight, because its height is
        // needed for every top below it. It is refreshed first so its expanded area exists before
        // it is measured.
        if (expandedIndex < records.size()) {
            expandedRow = rowWidget(*expanded);
            if (expandedRow == nullptr) {
                expandedRow = new CredentialRowView(records[expandedIndex], state_, theme_, logger_,
                                                    viewport());
                rows_.emplace(*expanded, expandedRow);
            }
            expandedRow->refresh();
        }
    }
    const int collapsed = collapsedHeight();
    tops_.resize(records.size());
    int y = 0;
    // Example: collapsed 36, spacing 12, three rows with the second one measured at 200 give tops
    // 0, 48, 260. y ends at 308, so the total is 308 − 12 + 24 = 320.
    for (std::size_t i = 0; i < records.size(); ++i) {
        tops_[i] = y;
        int height = collapsed;
        if (i == expandedIndex) {
            height = expandedRow->heightForWidth(width);
            // heightForWidth gives −1 when the widget's layout has no width-dependent height, and
            // the size hint is used instead.
            if (height <= 0) {
                height = expandedRow->sizeHint().height();
            }
        }
        y += height + kSpacing;
    }
    totalHeight_ = records.empty() ? 0 : y - kSpacing + kBottomPadding;

    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // One wheel or arrow step moves one collapsed row plus its spacing.
    bar->setSingleStep(collapsed + kSpacing);
    if (place && place->index < records.size()) {
        // The rows are placed below, once: not at a position the range clamped on the way.
        placing_ = true;
        bar->setRange(0, std::max(0, totalHeight_ - viewport()->height()));
        // The target is the matched row's new top minus its former offset. setValue clamps to the
        // range, so a place near the end of a shorter list lands at the bottom.
        bar->setValue(tops_[place->index] - place->offset);
        placing_ = false;
    } else {
        bar->setRange(0, std::max(0, totalHeight_ - viewport()->height()));
    }
    // Read after setRange, which may have clamped the value.
    const int scroll = bar->value();

    empty_->setVisible(records.empty());
    if (records.empty()) {
        empty_->setText(QString::fromStdString(state_.emptyText()));
        // The message is laid out at the top of the viewport, as tall as its wrapped text.
        empty_->setGeometry(kHorizontalPadding, 0, width, empty_->heightForWidth(width));
    }

    // The rows in sight: from the last top at or above the scroll position to the viewport end.
    const auto first = std::upper_bound(tops_.begin(), tops_.end(), scroll);
    // begin is the last row whose top is at or above the scroll position; end is the first row
    // whose top is at or below the viewport's bottom edge. Example: tops 0, 48, 96, 144, scroll 50
    // and viewport 100 give begin 1 and end 4.
    std::size_t begin = first == tops_.begin() ? 0 : (first - tops_.begin()) - 1;
    std::size_t end = begin;
    while (end < records.size() && tops_[end] < scroll + viewport()->height()) {
        ++end;
    }
    // Ids are gathered first because drop erases from rows_, which the loop is walking.
    std::vector<std::string> gone;
    for (const auto& [id, row] : rows_) {
        // The expanded widget survives out of sight only while its record is in the current list;
        // expandedRow is null otherwise.
        const bool keep = (expanded && id == *expanded && expandedRow != nullptr);
        bool inSight = false;
        for (std::size_t i = begin; i < end && !inSight; ++i) {
            inSight = records[i].id == id;
        }
        if (!keep && !inSight) {
            gone.push_back(id);
        }
    }
    for (const auto& id : gone) {
        drop(id);
    }
    for (std::size_t i = begin; i < end; ++i) {
        auto* row = rowWidget(records[i].id);
        if (row == nullptr) {
            row = new CredentialRowView(records[i], state_, theme_, logger_, viewport());
            rows_.emplace(records[i].id, row);
        }
        // A row's height is the gap to the next top minus the spacing, and for the last row it is
        // the total minus the bottom padding. This gives the collapsed height or the measured
        // expanded height.
        const int rowHeight = i + 1 < records.size() ? tops_[i + 1] - tops_[i] - kSpacing
                                                     : totalHeight_ - kBottomPadding - tops_[i];
        // The scroll area does not move its viewport's children, so each row is placed at its
        // content top minus the scroll value.
        row->setGeometry(kHorizontalPadding, tops_[i] - scroll, width, rowHeight);
        row->show();
    }
    if (expandedRow != nullptr && (expandedIndex < begin || expandedIndex >= end)) {
        expandedRow->hide();  // kept for its revealed fields, out of sight
    }
}

void CredentialRowsArea::resizeEvent(QResizeEvent* event) {
    // The width sets the expanded row's height and the viewport height sets the range, so both
    // need a fresh layout.
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// The deltas are ignored: relayout places everything from the scroll bar's value. While placing_
// is set, the value is still being moved and the call that set it lays the rows out itself.
void CredentialRowsArea::scrollContentsBy(int, int) {
    if (!placing_) {
        relayout();
    }
}

// --- The card ---

CredentialListView::CredentialListView(const ViewEnvironment& environment, ThemeManager& theme,
                                       QWidget* parent)
    : ModalCard(theme, parent),
      environment_(environment),
      theme_(theme),
      state_(std::make_unique<CredentialListState>(environment.model, *environment.dispatcher,
                                                   *environment.logger)) {
    setObjectName(QStringLiteral("credentialList"));
    auto* layout = contentLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 20, 24, 12);
    auto* title = new QLabel(QStringLiteral("List of credentials"), this);
    title->setObjectName(QStringLiteral("listTitle"));
    title->setFont(theme.fonts.headline);
    title->setStyleSheet(colourStyle(theme.colors.blackBody14142b));
    header->addWidget(title);
    header->addStretch(1);
    reset_ = new QPushButton(QStringLiteral("Reset"), this);
    reset_->setObjectName(QStringLiteral("resetButton"));
    reset_->setFont(theme.fonts.caption);
    reset_->setFlat(true);
    reset_->setCursor(Qt::PointingHandCursor);
    reset_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; %1 }")
            .arg(colourStyle(theme.colors.grayBody6e737c)));
    // Each click is handed to the state; what is shown then changes through the listener.
    connect(reset_, &QPushButton::clicked, this, [this] { state_->resetList(); });
    header->addWidget(reset_);
    refresh_ = makeSymbolButton(Symbol::arrowClockwise, theme.colors.grayBody6e737c, this, 14);
    refresh_->setObjectName(QStringLiteral("refreshButton"));
    refresh_->setToolTip(QStringLiteral("Refresh credentials"));
    connect(refresh_, &QToolButton::clicked, this, [this] { state_->refresh(); });
    header->addWidget(refresh_);
    layout->addLayout(header);

    // Search bar.
    searchBar_ = new QWidget(this);
    auto* barOuter = new QHBoxLayout(searchBar_);
    barOuter->setContentsMargins(24, 0, 24, 8);
    auto* bar =
        new RoundedBox(theme.colors.whiteBodyffffff, theme.colors.borderColor, 10, searchBar_);
    barOuter->addWidget(bar);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 8, 12, 8);
    barRow->setSpacing(8);
    searchField_ = new QLineEdit(bar);
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setPlaceholderText(QStringLiteral("Search by name or URL..."));
    QFont italic = theme.fonts.body;
    italic.setItalic(true);
    searchField_->setFont(italic);
    searchField_->setFrame(false);
    searchField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; %1 }")
                                    .arg(colourStyle(theme.colors.blackBody14142b)));
    connect(searchField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { state_->setSearchQuery(text.toStdString()); });
    connect(searchField_, &QLineEdit::returnPressed, this, [this] { state_->submitSearch(); });
    barRow->addWidget(searchField_, 1);
    searchButton_ = makeSymbolButton(Symbol::magnifyingGlass, theme.colors.grayBody6e737c, bar);
    searchButton_->setObjectName(QStringLiteral("searchButton"));
    // One button with two roles. The choice is read from the state at click time, which is the
    // same test applyBars uses to pick its icon.
    connect(searchButton_, &QToolButton::clicked, this, [this] {
        if (state_->showsClearButton()) {
            state_->clearSearch();
        } else {
            state_->submitSearch();
        }
    });
    barRow->addWidget(searchButton_);
    layout->addWidget(searchBar_);

    // Hint.
    auto* hintRow = new QHBoxLayout;
    hintRow->setContentsMargins(24, 0, 24, 8);
    hintRow->setSpacing(6);
    auto* pen = new QLabel(this);
    // Drawn at twice the logical size and then kept at 12×12, with a half-opacity effect owned by
    // the label.
    QPixmap penPicture(iconPixmap(QStringLiteral("pen-nib"), QSize(12, 12), 2));
    pen->setPixmap(penPicture);
    pen->setFixedSize(12, 12);
    auto* penOpacity = new QGraphicsOpacityEffect(pen);
    penOpacity->setOpacity(0.5);
    pen->setGraphicsEffect(penOpacity);
    hintRow->addWidget(pen);
    hint_ = new QLabel(QStringLiteral("Tap the pen icon, then click any field to autofill"), this);
    hint_->setObjectName(QStringLiteral("hint"));
    hint_->setFont(theme.fonts.caption);
    hint_->setStyleSheet(colourStyle(theme.colors.grayBody6e737c));
    hintRow->addWidget(hint_);
    hintRow->addStretch(1);
    layout->addLayout(hintRow);

    rows_ = new CredentialRowsArea(*state_, theme, *environment.logger, this);
    // Stretch 1 lets the rows take whatever height the header, search bar and hint leave.
    layout->addWidget(rows_, 1);

    // The listener captures this; the destructor clears it so the state cannot call apply on a
    // view being torn down.
    state_->setListener([this](CredentialListState::Change change) { apply(change); });
    // Sets the bars once from the initial state, before any change arrives.
    applyBars();
}

CredentialListView::~CredentialListView() {
    state_->setListener({});
}

void CredentialListView::showEvent(QShowEvent* event) {
    ModalCard::showEvent(event);
    // appear runs once per showing; hideEvent clears the flag so the next show calls it again.
    if (!appeared_) {
        appeared_ = true;
        state_->appear();
    }
}

void CredentialListView::hideEvent(QHideEvent* event) {
    ModalCard::hideEvent(event);
    state_->disappear();
    appeared_ = false;
}

void CredentialListView::apply(CredentialListState::Change change) {
    switch (change) {
        case CredentialListState::Change::records:
            // A plain reload keeps only the scroll value, clamped to the new range, whereas
            // replaced also keeps the top row in place by id.
            rows_->reload();
            break;
        case CredentialListState::Change::replaced:
            rows_->reload(true);
            break;
        case CredentialListState::Change::appended:
            rows_->extend();
            break;
        case CredentialListState::Change::expansion:
        case CredentialListState::Change::state:
            rows_->refreshRows();
            break;
    }
    // Runs after every change, since any of them may change the query or the button states.
    applyBars();
}

void CredentialListView::applyBars() {
    reset_->setVisible(state_->showsResetButton());
    searchBar_->setVisible(state_->showsSearchBar());
    const QString query = QString::fromStdString(state_->searchQuery());
    // Comparing first avoids resetting the text and cursor on every change. The blocker stops
    // textChanged, so the state is not handed its own query again.
    if (searchField_->text() != query) {
        const QSignalBlocker blocker(searchField_);
        searchField_->setText(query);
    }
    // Clear mode shows an enabled x-mark. Otherwise the magnifier is black once the query is long
    // enough and grey at 40% alpha before that, and it is enabled only when the state allows a
    // submit.
    if (state_->showsClearButton()) {
        setSymbol(*searchButton_, Symbol::xmarkCircle, theme_.colors.grayBody6e737c);
        searchButton_->setEnabled(true);
    } else {
        QColor faint = theme_.colors.grayBody6e737c;
        faint.setAlphaF(0.4);
        const bool ready = state_->queryLongEnough();
        setSymbol(*searchButton_, Symbol::magnifyingGlass,
                  ready ? theme_.colors.blackBody14142b : faint);
        searchButton_->setEnabled(state_->canSubmitSearch());
    }
}

}  // namespace quillmar::views
