// The user details panel on the offscreen platform over a real model: the rows of the
// decrypted personal information, the empty state and its log records, evaluation on every
// assignment and on refresh, and the pens that arm typing.

#include <QAbstractButton>
#include <QLabel>

#include "input_manager.hpp"
#include "modal_views_test_support.hpp"
#include "passphrase_cipher.hpp"
#include "user_details_modal_view.hpp"

namespace {

using quillmar::PersonalInfoRow;
using quillmar::views::UserDetailsModalView;

constexpr const char* kPass = "vault-pass";
// Phone is empty, and the extra fields mix strings with a number (age). The first test expects
// only Address and Zip from them, with Address before Zip, which is not the order written here.
constexpr const char* kInfo =
    R"({"name":"Ada","email":"ada@example.com","phone":"",)"
    R"("additionalFields":{"zip":"12345","age":42,"address":"1 Loop Rd"}})";

// Wraps a fields string in a personal-information item; only `fields` changes between tests.
quillmar::UsableMainDataType personalItem(const std::string& fields) {
    return {.version = 1,
            .uid = "p-1",
            .name = "Me",
            .typeofmaindata = quillmar::TypesMainDataV1::personal_information,
            .fields = fields,
            .onlyble = false,
            .createdate = "2026-01-01",
            .updatedate = "2026-01-01"};
}

// Encrypts with the same pass the tests put on the model, so the view can decrypt the result.
std::string encrypted(const std::string& plain) {
    return *quillmar::cryptoJSEncrypt(plain, kPass);
}

class UserDetailsViewTest : public qv_test::ModalViewTest {
  public:
    // InputManager is a singleton, and a pen click in one test leaves stored text and typing
    // enabled. Clearing both here keeps each test starting from nothing.
    UserDetailsViewTest() {
        auto& input = quillmar::InputManager::shared();
        input.storedText.reset();
        input.typingEnabled = false;
    }
};

TEST_F(UserDetailsViewTest, ListsTheFixedRowsThenTheTextFieldsWithAnEmptyValueUntypeable) {
    vm()->pass = std::string(kPass);
    vm()->personalInfo = personalItem(encrypted(kInfo));
    settle();
    auto view = open<UserDetailsModalView>();
    // Name, Email and Phone come first, then the string-valued extra fields; age does not appear.
    const std::vector<PersonalInfoRow> expected{{"Name", "Ada"},
                                                {"Email", "ada@example.com"},
                                                {"Phone", ""},
                                                {"Address", "1 Loop Rd"},
                                                {"Zip", "12345"}};
    ASSERT_EQ(view->shownRows(), expected);
    // The pens follow the rows by index, so index 2 is Phone, whose empty value leaves its pen
    // disabled.
    const auto pens = view->penButtons();
    ASSERT_EQ(pens.size(), 5u);
    EXPECT_FALSE(pens[2]->isEnabled());
    EXPECT_TRUE(pens[0]->isEnabled());
    // The empty phone value is expected to be shown as a dash label.
    bool dashShown = false;
    for (QLabel* label : view->findChildren<QLabel*>()) {
        dashShown = dashShown || label->text() == "—";
    }
    EXPECT_TRUE(dashShown);
    bool hintShown = false;
    for (QLabel* label : view->findChildren<QLabel*>()) {
        hintShown = hintShown || label->text() == "Tap the pen icon, then click any field to paste";
    }
    EXPECT_TRUE(hintShown);
}

TEST_F(UserDetailsViewTest, EveryFailureShowsTheEmptyStateWithItsLogRecord) {
    // `logged` lists exactly the log messages that opening the view adds for that case.
    const struct {
        const char* name;
        std::optional<std::string> fields;  // nothing: no item
        const char* pass;
        std::vector<std::string> logged;
    } cases[] = {
        {"no item", std::nullopt, kPass, {}},
        {"empty pass", encrypted(kInfo), "", {"decodePersonalInfo: pass not available yet"}},
        {"plain JSON", std::string(kInfo), kPass, {"decodePersonalInfo: failed to decrypt fields"}},
        {"incomplete JSON", encrypted(R"({"name":"Ada","email":"a@b.c"})"), kPass, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vm()->pass = std::string(c.pass);
        vm()->personalInfo = c.fields ? std::optional(personalItem(*c.fields)) : std::nullopt;
        settle();
        // Counting starts after settle(), so only records written by opening the view are
        // compared.
        const std::size_t from = logger.size();
        auto view = open<UserDetailsModalView>();
        EXPECT_EQ(view->shownRows(), std::nullopt);
        EXPECT_NE(view->findChild<QWidget*>("emptyState"), nullptr);
        EXPECT_EQ(logger.messagesFrom(from), c.logged);
    }
}

TEST_F(UserDetailsViewTest, AnItemArrivingWhileOpenIsShownAndRefreshSendsNothing) {
    vm()->pass = std::string(kPass);
    settle();
    auto view = open<UserDetailsModalView>();
    EXPECT_EQ(view->shownRows(), std::nullopt);
    // Opening has already evaluated once; later counts are taken relative to this baseline.
    const int evaluations = view->evaluationCount();

    vm()->personalInfo = personalItem(encrypted(kInfo));
    settle();
    ASSERT_TRUE(view->shownRows());
    EXPECT_EQ(view->shownRows()->at(0).value, "Ada");
    // A single assignment of personalInfo causes exactly one more evaluation.
    EXPECT_EQ(view->evaluationCount(), evaluations + 1);

    // Earlier sends are cleared so the check below shows that refresh itself sends nothing.
    clearSent();
    const auto rows = view->shownRows();
    view->refreshButton()->click();
    settle();
    // Refresh evaluates again, yet the rows stay equal to those captured before the click.
    EXPECT_EQ(view->evaluationCount(), evaluations + 2);
    EXPECT_EQ(view->shownRows(), rows);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(view->refreshButton()->toolTip(), "Refresh personal info");
}

TEST_F(UserDetailsViewTest, ThePenArmsTypingWithTheRowsValue) {
    vm()->pass = std::string(kPass);
    vm()->personalInfo = personalItem(encrypted(kInfo));
    settle();
    auto view = open<UserDetailsModalView>();
    // The mark is taken after opening, so only records from the pen clicks are counted.
    const std::size_t from = logger.size();
    view->penButtons().at(1)->click();
    auto& input = quillmar::InputManager::shared();
    EXPECT_EQ(input.storedText, std::optional<std::string>("ada@example.com"));
    EXPECT_TRUE(input.typingEnabled);
    view->penButtons().at(4)->click();
    EXPECT_EQ(input.storedText, std::optional<std::string>("12345"));
    const auto records = logger.records();
    ASSERT_EQ(logger.messagesFrom(from),
              (std::vector<std::string>{"Text stored for typing", "Text stored for typing"}));
    // The last record is logged at info level with a null object.
    EXPECT_EQ(records.back().level, quillmar::LogLevel::info);
    EXPECT_TRUE(records.back().object.is_null());
}

}  // namespace
