#pragma once
// The "User Profile" panel's card: the user's personal information as the model has decoded it,
// evaluated on appear, on every reading the model publishes (a new item or pass) and on the
// refresh button, listed as rows whose pen button arms typing with the row's value.

#include <QToolButton>
#include <QVBoxLayout>
#include <vector>

#include "credential_records.hpp"
#include "modal_card.hpp"
#include "personal_info_rows.hpp"
#include "published/cancellable.hpp"
#include "view_environment.hpp"

namespace quillmar::views {

class UserDetailsModalView : public ModalCard {
  public:
    static constexpr const char* kHint = "Tap the pen icon, then click any field to paste";

    explicit UserDetailsModalView(const ViewEnvironment& environment,
                                  ThemeManager& theme = ThemeManager::shared(),
                                  QWidget* parent = nullptr);

    // Evaluates again on the model's current reading; sends nothing.
    void refreshPersonalInfo();
    // The pen of a row: the value (never the label) is stored for typing and typing is armed.
    void storeTextForTyping(const std::string& value);

    // The rows shown, or nothing while the empty state is shown.
    const std::optional<std::vector<PersonalInfoRow>>& shownRows() const { return rows_; }
    // The pen buttons in row order.
    std::vector<QAbstractButton*> penButtons() const;
    QToolButton* refreshButton() const { return refresh_; }
    int evaluationCount() const { return evaluations_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void evaluate();
    void rebuildList();
    QWidget* makeRow(const PersonalInfoRow& row);

    const ViewEnvironment environment_;
    ThemeManager& theme_;
    QToolButton* refresh_;
    QWidget* listHost_;
    QVBoxLayout* listLayout_;
    std::optional<std::vector<PersonalInfoRow>> rows_;
    bool appeared_ = false;
    int evaluations_ = 0;
    std::vector<published::AnyCancellable> subscriptions_;
};

}  // namespace quillmar::views
