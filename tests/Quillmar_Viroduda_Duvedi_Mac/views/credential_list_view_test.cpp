#include "credential_list_view.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QKeyEvent>
#include <QScrollBar>
#include <filesystem>

#include "biometric_session.hpp"
#include "credential_fixtures.hpp"
#include "input_manager.hpp"
#include "main_view_model_time.hpp"
#include "views_test_support.hpp"

namespace quillmar::views {
namespace {

using qv_test::storedPass;

class CredentialListViewTest : public qv_test::ViewsTest {
  protected:
    CredentialListView& open(bool sessionValid = false) {
        view = std::make_unique<CredentialListView>(environment(), *theme);
        view->state().setSessionCheck(
            [sessionValid](const auto&, std::int64_t, dispatch::WallTime) { return sessionValid; });
        view->show();
        run();
        return *view;
    }

    void signInWith(std::vector<VanticReadPass> passes) {
        connectAndSignIn();
        model->pass = qv_test::kPassphrase;
        model->passData = std::move(passes);
        run();
    }

    CredentialRowView* row(const std::string& id) { return view->rowsArea()->rowWidget(id); }

    void tapExpand(const std::string& id) {
        ASSERT_NE(row(id), nullptr) << id;
        row(id)->expandButton()->click();
        run();
    }

    CredentialFieldRowView* fieldRow(const std::string& id, const std::string& title) {
        for (auto* field : row(id)->fieldRows()) {
            if (field->field().title == title) {
                return field;
            }
        }
        return nullptr;
    }

    void advanceSeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            dispatcher.advance(std::chrono::seconds(1));
            run();
        }
    }

    void save(const std::string& name) {
        const auto directory = std::filesystem::path(QV_SOURCE_ROOT) / "build" / "screenshots";
        std::filesystem::create_directories(directory);
        EXPECT_TRUE(view->grab().save(QString::fromStdString((directory / name).string())));
    }

    std::unique_ptr<CredentialListView> view;
};

TEST_F(CredentialListViewTest, OneRowIsExpandedAtATime) {
    signInWith({storedPass("a"), storedPass("b"), storedPass("c")});
    open();
    save("list_collapsed.png");
    tapExpand("a");
    EXPECT_TRUE(row("a")->isExpanded());
    tapExpand("b");
    EXPECT_FALSE(row("a")->isExpanded());
    EXPECT_TRUE(row("b")->isExpanded());
    EXPECT_EQ(row("b")->fieldRows().size(), 3u);
    tapExpand("b");
    EXPECT_FALSE(row("b")->isExpanded());
    EXPECT_EQ(
        logger.count("ListCredentialsModalView: Toggling expanded state for credential with ID: b"),
        2);
}

TEST_F(CredentialListViewTest, ARevealedPasswordStaysRevealedUntilCollapsed) {
    signInWith({storedPass("a")});
    open();
    tapExpand("a");
    auto* password = fieldRow("a", "password");
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->valueLabel()->text(), QString::fromUtf8(CredentialFieldRowView::kMask));
    EXPECT_EQ(fieldRow("a", "username")->eyeButton(), nullptr);
    EXPECT_EQ(fieldRow("a", "username")->valueLabel()->text(), "user-SECRET-a");
    save("list_expanded_masked.png");

    password->eyeButton()->click();
    EXPECT_EQ(password->valueLabel()->text(), "pw-SECRET-a");
    save("list_expanded_revealed.png");
    advanceSeconds(5);
    model->authDone = AuthDoneStruct{.mkey = true, .mkeytime = {}, .ble = false, .bletime = {}};
    model->isBluetoothConnected = true;
    run();
    ASSERT_EQ(fieldRow("a", "password"), password);
    EXPECT_TRUE(password->isPasswordVisible());
    EXPECT_EQ(password->valueLabel()->text(), "pw-SECRET-a");

    tapExpand("a");
    tapExpand("a");
    EXPECT_EQ(fieldRow("a", "password")->valueLabel()->text(),
              QString::fromUtf8(CredentialFieldRowView::kMask));
}

TEST_F(CredentialListViewTest, ThePenArmsTypingWithThePlainValue) {
    signInWith({storedPass("a")});
    open();
    tapExpand("a");
    auto& input = InputManager::shared();
    input.storedText.reset();
    input.typingEnabled = false;
    fieldRow("a", "password")->penButton()->click();
    EXPECT_EQ(input.storedText, "pw-SECRET-a");
    EXPECT_TRUE(input.typingEnabled);
    EXPECT_EQ(logger.count("Text stored for typing"), 1);
    EXPECT_TRUE(logger.withMessage("Text stored for typing")[0].object.is_null());
    EXPECT_EQ(logger.everything().find("SECRET"), std::string::npos);
    input.storedText.reset();
    input.typingEnabled = false;
}

TEST_F(CredentialListViewTest, ABleOnlyRowIsLockedUntilASessionAndItsOverlayOpensBiometric) {
    signInWith({storedPass("ble", true), storedPass("plain")});
    open();
    ASSERT_TRUE(row("ble")->isLocked());
    EXPECT_FALSE(row("plain")->isLocked());
    save("list_lock_overlay.png");

    auto* overlay = row("ble")->lockOverlay();
    model->isConnected = false;
    run();
    qv_test::click(*overlay, QPointF(overlay->width() / 2.0, overlay->height() / 2.0));
    run();
    EXPECT_FALSE(model->bleAuthReturnToList);

    model->isConnected = true;
    run();
    std::vector<bool> biometricFlags;
    auto token = model->showBiometricWindow.subscribe(
        dispatcher.mainQueue(), [&](const bool& shown) { biometricFlags.push_back(shown); });
    qv_test::click(*overlay, QPointF(overlay->width() / 2.0, overlay->height() / 2.0));
    run();
    EXPECT_TRUE(model->bleAuthReturnToList);
    EXPECT_NE(std::find(biometricFlags.begin(), biometricFlags.end(), true), biometricFlags.end());
    EXPECT_FALSE(row("ble")->isExpanded()) << "a locked row takes no expansion";

    // The real session check: a biometric success stamped now unlocks the row for
    // max(maxAuthTime, 1) minutes; the tick after that locks it again.
    view->state().setSessionCheck(isBiometricSessionValid);
    model->maxAuthTime = 0;
    model->authDone = AuthDoneStruct{
        .mkey = false, .mkeytime = {}, .ble = true, .bletime = iso8601Timestamp(model->now())};
    run();
    EXPECT_FALSE(row("ble")->isLocked());
    advanceSeconds(59);
    EXPECT_FALSE(row("ble")->isLocked());
    advanceSeconds(1);
    EXPECT_TRUE(row("ble")->isLocked());
}

TEST_F(CredentialListViewTest, VirodudaIsOfferedOnlyWhileTheDetectedPageIsActive) {
    signInWith({storedPass("p1")});
    open();
    auto details = qv_test::makeUrlDetails("https://page.test");
    details.passes = {storedPass("c1")};
    model->urlDetectedDetails = details;
    model->urlDetectedReceivedAt = model->now();
    run();
    ASSERT_NE(row("c1"), nullptr);
    EXPECT_TRUE(row("c1")->isExpanded());
    EXPECT_FALSE(view->searchBar()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->resetButton()->isVisibleTo(view.get()));
    ASSERT_NE(row("c1")->virodudaButton(), nullptr);
    row("c1")->virodudaButton()->click();
    run();
    EXPECT_EQ(sentTypes().back(), "triggerwebviewautofill");

    advanceSeconds(121);
    EXPECT_EQ(row("c1"), nullptr);  // back to the first passes
    EXPECT_TRUE(view->searchBar()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->resetButton()->isVisibleTo(view.get()));
}

TEST_F(CredentialListViewTest, EmptyStatesAndTheSearchField) {
    connectAndSignIn();
    open();
    EXPECT_TRUE(view->rowsArea()->emptyState()->isVisibleTo(view.get()));
    EXPECT_EQ(view->rowsArea()->emptyState()->text(), "No credentials found");
    EXPECT_EQ(view->hint()->text(), "Tap the pen icon, then click any field to autofill");

    view->searchField()->setText("ab");
    EXPECT_FALSE(view->searchButton()->isEnabled());
    view->searchField()->setText("abc");
    EXPECT_TRUE(view->searchButton()->isEnabled());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(view->searchField(), &press);
    run();
    EXPECT_EQ(sentTypes().back(), "searchcredentials");
    model->searchPassData = std::vector<VanticReadPass>{};
    run();
    EXPECT_EQ(view->rowsArea()->emptyState()->text(), "No results for \"abc\"");
    save("list_search_no_results.png");

    // The clear button ends the search.
    view->searchButton()->click();
    run();
    EXPECT_EQ(view->searchField()->text(), "");
    EXPECT_EQ(view->rowsArea()->emptyState()->text(), "No credentials found");
}

TEST_F(CredentialListViewTest, AnUndecodedPassShowsTheWebsiteAndTheNotice) {
    connectAndSignIn();  // no pass phrase: nothing decrypts
    model->passData = std::vector{storedPass("a")};
    run();
    open();
    tapExpand("a");
    auto* block = row("a")->expandedArea();
    ASSERT_EQ(block->objectName(), "noFieldsBlock");
    EXPECT_EQ(block->findChild<QLabel*>("websiteText")->text(), "https://site.test/a");
    EXPECT_EQ(block->findChild<QLabel*>("encryptedNotice")->text(),
              "Credential fields are encrypted. Sign in to view/fill username and password.");
    save("list_no_fields.png");
}

TEST_F(CredentialListViewTest, StoredKeysAndNamesAreShownAsWrittenNotAsMarkup) {
    const std::string fields = nlohmann::ordered_json{
        {"website", "https://bank.test"},
        {"servicename", "Bank"},
        {"onlyble", false},
        {"additionalFields",
         {{"<b>pin</b>", "1234"}}}}.dump();
    auto pass = storedPass("m");
    pass.name = "<i>Bank</i>";
    pass.data = qv_test::usableItem("m", fields);
    signInWith({pass});
    open();
    tapExpand("m");
    ASSERT_EQ(row("m")->fieldRows().size(), 1u);
    const auto* field = row("m")->fieldRows()[0];
    const std::vector<const QLabel*> labels = {field->findChild<QLabel*>("fieldLabel"),
                                               field->valueLabel(),
                                               row("m")->findChild<QLabel*>("rowName")};
    for (const auto* label : labels) {
        ASSERT_NE(label, nullptr);
        // Markup would be drawn without its tags, narrower than the text itself.
        EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(label->text()))
            << label->text().toStdString();
    }
}

TEST_F(CredentialListViewTest, AThousandRowsMakeWidgetsOnlyForThoseInSight) {
    std::vector<VanticReadPass> passes;
    for (int i = 0; i < 1000; ++i) {
        auto pass = qv_test::makePass(i, "row" + std::to_string(i));
        passes.push_back(pass);
    }
    signInWith(passes);
    open();
    view->resize(ModalCard::kWidth, ModalCard::kHeight);
    run();
    const auto live = view->rowsArea()->liveRowCount();
    EXPECT_GT(live, 3u);
    EXPECT_LT(live, 20u);
    auto* bar = view->rowsArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    run();
    EXPECT_NE(row("row999"), nullptr);
    EXPECT_EQ(row("row0"), nullptr);
    EXPECT_LT(view->rowsArea()->liveRowCount(), 20u);
    bar->setValue(bar->maximum() / 2);
    run();
    save("list_1000_rows.png");
}

}  // namespace
}  // namespace quillmar::views
