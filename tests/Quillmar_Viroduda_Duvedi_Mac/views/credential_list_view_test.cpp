/*
 * Checks the credential list view against the test model and a dispatcher stepped by hand. It
 * covers single expansion, a password reveal that survives rebuilds, the pen arming typing without
 * logging secrets, rows locked until a biometric session, and a detected page taking over the list
 * for a while. It also covers empty states, search, markup shown as plain text, and widgets made
 * only for rows in sight. Each test fills the model, opens the view, then clicks widgets and steps
 * the dispatcher. A parameterised suite resends the vault and checks, after every dispatched step,
 * that the top row, the expanded row and the search stay put.
 */
#include "credential_list_view.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QKeyEvent>
#include <QScrollBar>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>

#include "biometric_session.hpp"
#include "credential_fixtures.hpp"
#include "input_manager.hpp"
#include "main_view_model_time.hpp"
#include "views_test_support.hpp"

namespace quillmar::views {
namespace {

using qv_test::storedPass;

// Owns the view under test. Tests fill the model first (signInWith or connectAndSignIn), so open
// builds from a model that already holds its passes.
class CredentialListViewTest : public qv_test::ViewsTest {
  protected:
    // Replaces the view on each call. The session check ignores its arguments and returns
    // sessionValid, so with the default false every BLE-only row starts locked.
    CredentialListView& open(bool sessionValid = false) {
        view = std::make_unique<CredentialListView>(environment(), *theme);
        view->state().setSessionCheck(
            [sessionValid](const auto&, std::int64_t, dispatch::WallTime) { return sessionValid; });
        view->show();
        // Drains queued work so the first build is on screen before the caller inspects rows.
        run();
        return *view;
    }

    // The pass phrase goes in before the passes so the view can decode their fields. Without it,
    // fields stay encrypted, as in the undecoded-pass test.
    void signInWith(std::vector<VanticReadPass> passes) {
        connectAndSignIn();
        model->pass = qv_test::kPassphrase;
        model->passData = std::move(passes);
        run();
    }

    // Returns nullptr when the list has no widget for the id, either because the id is absent or
    // because its row is out of sight and not built.
    CredentialRowView* row(const std::string& id) { return view->rowsArea()->rowWidget(id); }

    // The failing id is streamed into the message. The click toggles the row, so two calls
    // collapse what the first expanded.
    void tapExpand(const std::string& id) {
        ASSERT_NE(row(id), nullptr) << id;
        row(id)->expandButton()->click();
        run();
    }

    // Takes the first field row whose title matches, or nullptr. row(id) is dereferenced
    // unchecked, so the row must exist.
    CredentialFieldRowView* fieldRow(const std::string& id, const std::string& title) {
        for (auto* field : row(id)->fieldRows()) {
            if (field->field().title == title) {
                return field;
            }
        }
        return nullptr;
    }

    // Steps one second at a time with a run after each, so every per-second tick fires in order.
    // For example, 121 seconds gives 121 separate ticks rather than one jump.
    void advanceSeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            dispatcher.advance(std::chrono::seconds(1));
            run();
        }
    }

    // Writes under the source root's build/screenshots. create_directories leaves an existing
    // folder alone, and a failed write fails the test without stopping it.
    void save(const std::string& name) {
        const auto directory = std::filesystem::path(QV_SOURCE_ROOT) / "build" / "screenshots";
        std::filesystem::create_directories(directory);
        EXPECT_TRUE(view->grab().save(QString::fromStdString((directory / name).string())));
    }

    std::unique_ptr<CredentialListView> view;
};

// Three stored passes: expanding b collapses a, and tapping b again collapses b. Each of the two
// taps on b logs the toggle once, giving the count of 2.
TEST_F(CredentialListViewTest, OneRowIsExpandedAtATime) {
    signInWith({storedPass("a"), storedPass("b"), storedPass("c")});
    open();
    save("list_collapsed.png");
    tapExpand("a");
    EXPECT_TRUE(row("a")->isExpanded());
    tapExpand("b");
    EXPECT_FALSE(row("a")->isExpanded());
    EXPECT_TRUE(row("b")->isExpanded());
    // storedPass yields three field rows when decoded.
    EXPECT_EQ(row("b")->fieldRows().size(), 3u);
    tapExpand("b");
    EXPECT_FALSE(row("b")->isExpanded());
    EXPECT_EQ(
        logger.count("ListCredentialsModalView: Toggling expanded state for credential with ID: b"),
        2);
}

// The username shows plainly with no eye; the password shows the mask until its eye is clicked.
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
    // Five seconds pass and the auth state and Bluetooth flag change, which sets off a rebuild
    // while the password is revealed.
    model->authDone = AuthDoneStruct{.mkey = true, .mkeytime = {}, .ble = false, .bletime = {}};
    model->isBluetoothConnected = true;
    run();
    // The same widget pointer shows the rebuild kept the field row instead of making a new one, so
    // its reveal state carried over.
    ASSERT_EQ(fieldRow("a", "password"), password);
    EXPECT_TRUE(password->isPasswordVisible());
    EXPECT_EQ(password->valueLabel()->text(), "pw-SECRET-a");

    // Collapsing and expanding again makes new field rows, which start masked.
    tapExpand("a");
    tapExpand("a");
    EXPECT_EQ(fieldRow("a", "password")->valueLabel()->text(),
              QString::fromUtf8(CredentialFieldRowView::kMask));
}

// The pen copies the plain value into the shared InputManager and enables typing. It logs once
// with a null object, and no log text contains the secret.
TEST_F(CredentialListViewTest, ThePenArmsTypingWithThePlainValue) {
    signInWith({storedPass("a")});
    open();
    tapExpand("a");
    auto& input = InputManager::shared();
    // InputManager::shared() is one process-wide instance, so it is cleared before the click and
    // again at the end to keep other tests from seeing this state.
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

// With the session check returning false, the BLE-only row is locked and the plain row is not.
TEST_F(CredentialListViewTest, ABleOnlyRowIsLockedUntilASessionAndItsOverlayOpensBiometric) {
    signInWith({storedPass("ble", true), storedPass("plain")});
    open();
    ASSERT_TRUE(row("ble")->isLocked());
    EXPECT_FALSE(row("plain")->isLocked());
    save("list_lock_overlay.png");

    auto* overlay = row("ble")->lockOverlay();
    // While disconnected, a click on the overlay's centre leaves bleAuthReturnToList false.
    model->isConnected = false;
    run();
    qv_test::click(*overlay, QPointF(overlay->width() / 2.0, overlay->height() / 2.0));
    run();
    EXPECT_FALSE(model->bleAuthReturnToList);

    model->isConnected = true;
    run();
    std::vector<bool> biometricFlags;
    // The token keeps the subscription alive to the end of the test and records every value
    // published on the main queue.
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
    // A maxAuthTime of 0 gives a one-minute session. Counted from the stamp, 59 seconds keeps the
    // row unlocked and the 60th second locks it.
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

// The detected page's passes replace the list, with the first one expanded. The search bar hides
// and the reset button shows.
TEST_F(CredentialListViewTest, VirodudaIsOfferedOnlyWhileTheDetectedPageIsActive) {
    signInWith({storedPass("p1")});
    open();
    auto details = qv_test::makeUrlDetails("https://page.test");
    details.passes = {storedPass("c1")};
    model->urlDetectedDetails = details;
    // The receipt time comes from the model's clock, which advanceSeconds moves, so the takeover
    // times out within the 121 stepped seconds.
    model->urlDetectedReceivedAt = model->now();
    run();
    ASSERT_NE(row("c1"), nullptr);
    EXPECT_TRUE(row("c1")->isExpanded());
    EXPECT_FALSE(view->searchBar()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->resetButton()->isVisibleTo(view.get()));
    ASSERT_NE(row("c1")->virodudaButton(), nullptr);
    row("c1")->virodudaButton()->click();
    run();
    // The Viroduda button sends triggerwebviewautofill to the desktop.
    EXPECT_EQ(sentTypes().back(), "triggerwebviewautofill");

    advanceSeconds(121);
    EXPECT_EQ(row("c1"), nullptr);  // back to the first passes
    EXPECT_TRUE(view->searchBar()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->resetButton()->isVisibleTo(view.get()));
}

// With no passes, the empty state and the pen hint show.
TEST_F(CredentialListViewTest, EmptyStatesAndTheSearchField) {
    connectAndSignIn();
    open();
    EXPECT_TRUE(view->rowsArea()->emptyState()->isVisibleTo(view.get()));
    EXPECT_EQ(view->rowsArea()->emptyState()->text(), "No credentials found");
    EXPECT_EQ(view->hint()->text(), "Tap the pen icon, then click any field to autofill");

    // The search button is enabled only from three characters: "ab" leaves it disabled, "abc"
    // enables it.
    view->searchField()->setText("ab");
    EXPECT_FALSE(view->searchButton()->isEnabled());
    view->searchField()->setText("abc");
    EXPECT_TRUE(view->searchButton()->isEnabled());
    // Return in the field sends the search, like the button.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(view->searchField(), &press);
    run();
    EXPECT_EQ(sentTypes().back(), "searchcredentials");
    // An empty result vector shows the no-results text naming the query.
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

// Passes arrive before open and stay undecoded, so expanding shows the website and the encrypted
// notice instead of field rows.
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
    // The additional field's key holds tags. Website, service name and onlyble produce no field
    // rows, as the size check of 1 shows.
    const std::string fields = nlohmann::ordered_json{
        {"website", "https://bank.test"},
        {"servicename", "Bank"},
        {"onlyble", false},
        {"additionalFields",
         {{"<b>pin</b>", "1234"}}}}.dump();
    auto pass = storedPass("m");
    // The pass name holds tags too, so the row name label is checked as well.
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

// Each makePass row gets its own id, from row0 to row999.
TEST_F(CredentialListViewTest, AThousandRowsMakeWidgetsOnlyForThoseInSight) {
    std::vector<VanticReadPass> passes;
    for (int i = 0; i < 1000; ++i) {
        auto pass = qv_test::makePass(i, "row" + std::to_string(i));
        passes.push_back(pass);
    }
    signInWith(passes);
    open();
    // Fixing the size to the card's size fixes the viewport, so the live row count depends only on
    // how many rows fit. The test expects between 4 and 19.
    view->resize(ModalCard::kWidth, ModalCard::kHeight);
    run();
    const auto live = view->rowsArea()->liveRowCount();
    EXPECT_GT(live, 3u);
    EXPECT_LT(live, 20u);
    auto* bar = view->rowsArea()->verticalScrollBar();
    // Scrolled to the bottom, the last row has a widget and the first has none, and the count
    // stays under 20.
    bar->setValue(bar->maximum());
    run();
    EXPECT_NE(row("row999"), nullptr);
    EXPECT_EQ(row("row0"), nullptr);
    EXPECT_LT(view->rowsArea()->liveRowCount(), 20u);
    bar->setValue(bar->maximum() / 2);
    run();
    save("list_1000_rows.png");
}

// The list on show built anew keeps the user's place: the list sent again with a pass edited
// (another one, then the top one), then with the top one removed, and sign-out and sign-in
// again, which decode every pass anew. The rows shown stay until the new build covers them, the
// top row keeps its place in the viewport, the expanded row stays expanded and the typed search
// stays.
struct VaultCase {
    // The name the test is printed and named by.
    const char* name;
    int count;
    int top;  // the row scrolled to the top
    // Only the thousand-row case signs out and in again.
    bool signOutAndIn;
};

// Prints just the case name in gtest messages instead of the struct's bytes.
void PrintTo(const VaultCase& c, std::ostream* out) {
    *out << c.name;
}

class KeepingPlaceTest : public CredentialListViewTest,
                         public ::testing::WithParamInterface<VaultCase> {
  protected:
    // Zero-pads to six digits, e.g. 42 gives "p000042" and 50000 gives "p050000". The 16-byte
    // buffer holds "p", up to ten digits and a sign, and the terminator.
    static std::string uid(int i) {
        char text[16];
        std::snprintf(text, sizeof text, "p%06d", i);
        return text;
    }
    // Encrypted passes as the desktop app sends them. In a large vault only the rows about the
    // top one hold a plain item; the others hold none, which decodes quicker and lays out the
    // same (collapsed).
    static VanticReadPass pass(int i, const VaultCase& c, const std::string& edit = "") {
        const std::string id = uid(i);
        // Vaults of up to 1000 rows use stored, encrypted passes. An edit replaces the data with a
        // new item whose fields are built from id + edit, so the password later reads
        // pw-SECRET-<id>-edited.
        if (c.count <= 1000) {
            auto stored = storedPass(id);
            if (!edit.empty()) {
                stored.data = qv_test::encrypted(qv_test::usableItem(
                    id, qv_test::encrypted(qv_test::credentialsFields(id + edit))));
            }
            return stored;
        }
        auto plain = qv_test::makePass(i, id);
        // In a large vault only ids within 31 of the top carry an item. For a top of 50000, that
        // is 49969 to 50031.
        if (std::abs(i - c.top) < 32) {
            plain.data = qv_test::usableItem(id, qv_test::credentialsFields(id + edit));
        }
        return plain;
    }

    // Returns -1000 for a row with no widget, so a comparison with the place fails clearly instead
    // of dereferencing null.
    int topOf(const std::string& id) {
        auto* widget = row(id);
        return widget != nullptr ? widget->geometry().top() : -1000;
    }
    // Returns "" when the record is listed without a password field (nothing decoded, as after
    // sign-out), and "<not listed>" when no shown record has the id.
    std::string passwordOf(const std::string& id) {
        for (const auto& record : view->state().shownRecords()) {
            if (record.id == id) {
                for (const auto& field : record.fields) {
                    if (field.title == "password") {
                        return field.data;
                    }
                }
                return "";
            }
        }
        return "<not listed>";
    }
    // Sends the list again as after an edit in the desktop app; a large one straight into the
    // model, as that event puts it there.
    void resend(const std::vector<VanticReadPass>& passes) {
        // Lists over 1000 passes go straight into passData. Smaller ones are wrapped as a db-event
        // and fed through handleUtilityEvent, the same path as a desktop message.
        if (passes.size() > 1000) {
            model->passData = passes;
            return;
        }
        nlohmann::json list = nlohmann::json::array();
        for (const auto& each : passes) {
            list.push_back(qv_test::passJson(each));
        }
        const nlohmann::json event = {
            {"purpose", "readfirstthree"}, {"model", "Pass"}, {"result", "ok"}, {"data", list}};
        model->handleUtilityEvent(nlohmann::json{{"type", "db-event"}, {"data", event}}.dump());
    }
    // Runs what the change set off a step at a time, as it comes: at no step is the list shorter
    // than `atLeast` or the row that keeps the place elsewhere than `top`.
    void runKeeping(const std::vector<std::string>& keepers, int top, std::size_t atLeast) {
        const auto buildsBefore = view->state().buildCount();
        // Runs one dispatched item at a time and processes Qt events after each, so every
        // intermediate state is checked.
        while (dispatcher.runOne()) {
            QCoreApplication::processEvents();
            ASSERT_GE(view->state().shownRecords().size(), atLeast);
            const CredentialRowView* shownTop = nullptr;
            // The first keeper that has a widget stands for the place. When the top pass is
            // removed, the row below can take over without failing the step.
            for (const auto& id : keepers) {
                shownTop = shownTop != nullptr ? shownTop : row(id);
            }
            ASSERT_NE(shownTop, nullptr);
            // One pixel of slack on the row's top.
            ASSERT_NEAR(shownTop->geometry().top(), top, 1);
        }
        run();
        // The build count must have grown, or the checks above would have passed without any
        // rebuild.
        EXPECT_GT(view->state().buildCount(), buildsBefore);
    }
    // "Serv" is the search typed before the changes, so it must survive every rebuild.
    void expectPlaceKept(const std::string& kept, int top, const std::string& expanded) {
        EXPECT_NEAR(topOf(kept), top, 1);
        EXPECT_EQ(view->state().expandedCredentialUid(), expanded);
        ASSERT_NE(row(expanded), nullptr);
        EXPECT_TRUE(row(expanded)->isExpanded());
        EXPECT_EQ(view->searchField()->text(), QStringLiteral("Serv"));
    }
};

TEST_P(KeepingPlaceTest, AListBuiltAnewKeepsTheTopRowTheExpandedRowAndTheSearch) {
    const VaultCase& c = GetParam();
    std::vector<VanticReadPass> passes;
    passes.reserve(static_cast<std::size_t>(c.count));
    for (int i = 0; i < c.count; ++i) {
        passes.push_back(pass(i, c));
    }
    signInWith(passes);
    open();
    view->resize(ModalCard::kWidth, ModalCard::kHeight);
    run();
    auto* bar = view->rowsArea()->verticalScrollBar();
    // With all rows collapsed, one scroll step is one row, so the top-th row sits at y 0.
    bar->setValue(c.top * bar->singleStep());  // collapsed rows: one step each
    run();
    const std::string top = uid(c.top);
    const std::string below = uid(c.top + 1);
    ASSERT_EQ(topOf(top), 0);
    // The row below the top one is expanded, so the expansion does not move the top row.
    tapExpand(below);
    view->searchField()->setText(QStringLiteral("Serv"));
    run();
    // The place is read after the expansion and the search, and every later step is measured
    // against it.
    const int place = topOf(top);

    {
        SCOPED_TRACE("another pass edited");
        const std::string edited = uid(c.top + 5);
        // Row top+5 lies inside the 32-row band, so a large vault decodes its edit as well.
        passes[static_cast<std::size_t>(c.top + 5)] = pass(c.top + 5, c, "-edited");
        resend(passes);
        // atLeast is the full count: at no step may the rebuild show a shorter list.
        runKeeping({top}, place, passes.size());
        EXPECT_EQ(passwordOf(edited), "pw-SECRET-" + edited + "-edited");
        expectPlaceKept(top, place, below);
        if (c.count <= 1000) {
            save("list_kept_place.png");
        }
    }
    {
        SCOPED_TRACE("the top pass edited");
        passes[static_cast<std::size_t>(c.top)] = pass(c.top, c, "-edited");
        resend(passes);
        runKeeping({top}, place, passes.size());
        EXPECT_EQ(passwordOf(top), "pw-SECRET-" + top + "-edited");
        expectPlaceKept(top, place, below);
    }
    if (c.signOutAndIn) {
        SCOPED_TRACE("signed out and in again");
        // An empty MacAuthAppData signs out, and the records stay listed without decoded fields.
        model->scheduleDesktopLoginRetryIfNeeded(MacAuthAppData{});
        runKeeping({top}, place, passes.size());
        EXPECT_EQ(passwordOf(top), "");
        expectPlaceKept(top, place, below);
        // Signing in with the pass phrase decodes again, so the top pass shows its edited
        // password.
        model->scheduleDesktopLoginRetryIfNeeded(MacAuthAppData{
            .isauth = true, .pass = qv_test::kPassphrase, .mobileno = "1", .maxauthtime = 7});
        runKeeping({top}, place, passes.size());
        EXPECT_EQ(passwordOf(top), "pw-SECRET-" + top + "-edited");
        expectPlaceKept(top, place, below);
    }
    {
        SCOPED_TRACE("the top pass removed: the next one takes its place");
        // After the erase, the row below the old top takes its place and stays expanded.
        passes.erase(passes.begin() + c.top);
        resend(passes);
        runKeeping({top, below}, place, passes.size());
        EXPECT_EQ(passwordOf(top), "<not listed>");
        EXPECT_EQ(row(top), nullptr);
        EXPECT_EQ(view->state().shownRecords().size(), passes.size());
        expectPlaceKept(below, place, below);
    }
}

// Two vaults: a thousand rows scrolled to 300 with sign-out and sign-in, and a hundred thousand
// scrolled to 50000 without them. The lambda names each test by its case.
INSTANTIATE_TEST_SUITE_P(Vaults, KeepingPlaceTest,
                         ::testing::Values(VaultCase{"thousand", 1000, 300, true},
                                           VaultCase{"hundred_thousand", 100'000, 50'000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmar::views
