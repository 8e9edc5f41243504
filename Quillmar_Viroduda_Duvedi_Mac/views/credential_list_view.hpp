#pragma once
// The credential list panel's content: the card with its header ("Reset", refresh), the search
// bar, the hint and the list of rows. The list makes row widgets only for the rows in sight (and
// keeps the expanded one), so a thousand passes cost what ten do.

#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "credential_list_state.hpp"
#include "credential_row_view.hpp"
#include "modal_card.hpp"
#include "theme_manager.hpp"
#include "view_environment.hpp"

namespace quillmar::views {

class CredentialRowsArea : public QAbstractScrollArea {
  public:
    static constexpr int kHorizontalPadding = 24;
    static constexpr int kBottomPadding = 24;
    static constexpr int kSpacing = 12;

    CredentialRowsArea(CredentialListState& state, ThemeManager& theme, LoggerProtocol& logger,
                       QWidget* parent = nullptr);

    // New records: every row widget is made anew. With `keepPlace` (the list on show built
    // anew) the row at the top of the viewport stays where it is, found by its id; when it is
    // gone, the next row of the former list that is still there takes its place (or the last
    // one before it, when none after it is left).
    void reload(bool keepPlace = false);
    // Expansion, time or model state: the rows in sight re-evaluate.
    void refreshRows();
    // More records after the ones laid out: the rows made stay.
    void extend();
    // The widget of a row when it exists (in sight or expanded).
    CredentialRowView* rowWidget(const std::string& id) const;
    std::size_t liveRowCount() const { return rows_.size(); }
    QLabel* emptyState() const { return empty_; }
    int contentHeight() const { return tops_.empty() ? 0 : totalHeight_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    // A row of the list and where its top is in the viewport.
    struct Place {
        std::size_t index = 0;
        int offset = 0;
    };

    // Lays the rows out; with `place`, scrolled so that the row has its top there.
    void relayout(std::optional<Place> place = std::nullopt);
    // The row at the top of the viewport as last laid out.
    std::optional<Place> topPlace() const;
    // Where the row of `place` in the former list is in the list shown now.
    std::optional<Place> placeInShown(const Place& place) const;
    int collapsedHeight() const;
    void drop(const std::string& id);

    CredentialListState& state_;
    ThemeManager& theme_;
    LoggerProtocol& logger_;
    std::unordered_map<std::string, CredentialRowView*> rows_;
    std::shared_ptr<const std::vector<CredentialDisplay>> laidOut_;  // the list tops_ measure
    std::vector<int> tops_;
    int totalHeight_ = 0;
    mutable int collapsedHeight_ = 0;
    bool placing_ = false;
    QLabel* empty_;
};

class CredentialListView : public ModalCard {
  public:
    CredentialListView(const ViewEnvironment& environment,
                       ThemeManager& theme = ThemeManager::shared(), QWidget* parent = nullptr);
    ~CredentialListView() override;

    CredentialListState& state() { return *state_; }
    CredentialRowsArea* rowsArea() const { return rows_; }
    QLineEdit* searchField() const { return searchField_; }
    QToolButton* searchButton() const { return searchButton_; }
    QPushButton* resetButton() const { return reset_; }
    QToolButton* refreshButton() const { return refresh_; }
    QWidget* searchBar() const { return searchBar_; }
    QLabel* hint() const { return hint_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void apply(CredentialListState::Change change);
    void applyBars();

    ViewEnvironment environment_;
    ThemeManager& theme_;
    std::unique_ptr<CredentialListState> state_;
    QPushButton* reset_;
    QToolButton* refresh_;
    QWidget* searchBar_;
    QLineEdit* searchField_;
    QToolButton* searchButton_;
    QLabel* hint_;
    CredentialRowsArea* rows_;
    bool appeared_ = false;
};

}  // namespace quillmar::views
