#pragma once
// One row of the credential list: the name with the expand button; when expanded, the field
// rows (or, for a pass that could not be decoded, the website and a notice) and, while a
// detected page is active, "Viroduda"; over a BLE-only row without a biometric session, the
// grey lock overlay that takes every tap.

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <vector>

#include "credential_display.hpp"
#include "credential_field_row_view.hpp"
#include "credential_list_state.hpp"
#include "theme_manager.hpp"

namespace quillmar::views {

class LockOverlay;

class CredentialRowView : public QWidget {
  public:
    CredentialRowView(const CredentialDisplay& display, CredentialListState& state,
                      ThemeManager& theme, LoggerProtocol& logger, QWidget* parent = nullptr);

    // Re-reads expansion, the detected page and the session; returns whether the height
    // may have changed.
    bool refresh();

    const CredentialDisplay& display() const { return display_; }
    bool isExpanded() const { return expandedArea_ != nullptr; }
    bool isLocked() const;
    QToolButton* expandButton() const { return expand_; }
    QPushButton* virodudaButton() const { return viroduda_; }
    QWidget* lockOverlay() const;
    const std::vector<CredentialFieldRowView*>& fieldRows() const;
    QWidget* expandedArea() const { return expandedArea_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void setExpanded(bool expanded);
    QWidget* buildFieldList();
    QWidget* buildNoFieldsBlock();

    const CredentialDisplay display_;
    CredentialListState& state_;
    ThemeManager& theme_;
    LoggerProtocol& logger_;
    QToolButton* expand_ = nullptr;
    QWidget* expandedArea_ = nullptr;
    std::vector<CredentialFieldRowView*> fieldRows_;  // children of the expanded area
    QPushButton* viroduda_ = nullptr;
    LockOverlay* overlay_ = nullptr;
};

}  // namespace quillmar::views
