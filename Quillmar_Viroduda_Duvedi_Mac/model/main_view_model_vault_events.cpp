// Vault data events: reads, searches and deletions of passes, the signed-in user's app data,
// personal-information updates, pages with saved passes ("urldetectedpass") and browser
// extension instances that went away.

#include "main_view_model.hpp"
#include "unicode_text.hpp"

namespace quillmar {

// Decodes the db-event envelope, then dispatches on the purpose and model pair. Each decoded inner
// payload is moved into a closure applied through onMain. A pair with no branch is only traced,
// and an inner payload that fails to decode changes nothing.
void MainViewModel::handleDbEvent(const OptionalData& data) {
    logger_.debug("Handling db event called");
    auto response = decodeEventData<DbEventResponse>(data, "Failed to decode db-event response");
    if (!response) {
        return;
    }
    const auto purpose = lookupDbEventPurpose(response->purpose);
    const DbEventModel model = lookupDbEventModel(response->model);
    const OptionalData& inner = response->data;

    if (purpose == DbEventPurpose::readFirstThree && model == DbEventModel::pass) {
        if (auto passes = innerData<std::vector<VanticReadPass>>(inner)) {
            onMain([passes = std::move(*passes)](MainViewModel& self) mutable {
                self.passData = std::move(passes);
            });
        }
    } else if (purpose == DbEventPurpose::searchPass && model == DbEventModel::pass) {
        if (auto passes = innerData<std::vector<VanticReadPass>>(inner)) {
            onMain([passes = std::move(*passes)](MainViewModel& self) mutable {
                self.searchPassData = std::move(passes);
            });
        }
    } else if (purpose == DbEventPurpose::urlDetectedPass && model == DbEventModel::pass) {
        if (auto details = innerData<UrlDetectedDetails>(inner)) {
            onMain([details = std::move(*details)](MainViewModel& self) {
                self.applyUrlDetectedDetails(details);
            });
        }
    } else if (purpose == DbEventPurpose::deletePass && model == DbEventModel::pass) {
        // A deletion empties the whole first-three list rather than removing one pass, and the
        // inner payload is never read.
        onMain([](MainViewModel& self) { self.passData = {}; });
    } else if (purpose == DbEventPurpose::readFirst && model == DbEventModel::appData) {
        if (auto appData = innerData<AppDataData>(inner)) {
            onMain([appData = std::move(*appData)](MainViewModel& self) {
                // Same assignment as the loginDone general event: an absent pass is stored as an
                // empty string.
                self.phone = appData.mobileno;
                self.pass = appData.pass.value_or(std::string());
            });
        }
    } else if (purpose == DbEventPurpose::personalInfoUpdate &&
               model == DbEventModel::personalInfo) {
        if (auto record = innerData<UsableMainDataType>(inner)) {
            onMain(
                [record = std::move(*record)](MainViewModel& self) { self.personalInfo = record; });
        }
    } else {
        // Only the raw purpose and model strings are logged, never the inner payload.
        logger_.trace("Unhandled db-event purpose/model",
                      {{"purpose", response->purpose}, {"model", response->model}});
    }
}

// A non-empty instance_id sends the offer to the per-extension session list. Otherwise the details
// replace the page context, their arrival time is stored, and the current tab URL is taken from
// them. In both cases the credential list window is shown and brought forward.
void MainViewModel::applyUrlDetectedDetails(const UrlDetectedDetails& details) {
    if (details.instance_id && !details.instance_id->empty()) {
        // Offered to a browser-extension instance: each (instance, uid) pair is held once and a
        // credential sent again moves to the end.
        // The new list is built once: one page may offer tens of thousands of passes.
        if (!details.passes.empty()) {
            // An offer with no passes leaves chromeSessionPasses as it was, but the window is
            // still shown below.
            chromeSessionPasses =
                sessionsAfterOffer(chromeSessionPasses.get(), *details.instance_id, details.passes);
        }
    } else {
        urlDetectedDetails = details;
        urlDetectedReceivedAt = now();
        currentTabUrl = details.weburl;
    }
    // The flag is written only when it is off, so a window that is already shown is not set again.
    if (!showCredentialListWindow) {
        showCredentialListWindow = true;
    }
    // Forward without activating this application, so the browser keeps the focus.
    onMain([](MainViewModel& self) {
        // This runs as a further queued step after the assignments above, and it is skipped when
        // shell() gives null.
        if (ShellServices* shell = self.shell()) {
            shell->bringCredentialListWindowToFrontWithoutActivation();
        }
    });
}

// The closed instance id comes either straight from a JSON string or, for any other value, from
// its re-encoded JSON text. An absent value, text that fails to encode or is not UTF-8, or an id
// that ends up empty removes nothing. For example, a number whose JSON text is 7 gives the id "7".
void MainViewModel::handleChromeSessionClosed(const OptionalData& data) {
    if (!data) {
        return;
    }
    std::string instanceId;
    if (const std::string* text = data->stringValue()) {
        instanceId = *text;
    } else {
        auto encoded = encodeJsonText(data->encodeJson());
        if (!encoded || !isValidUtf8(encoded.value())) {
            return;
        }
        std::string_view trimmed = encoded.value();
        // Every quote at either end is removed, not just one pair: text ""ab"" becomes ab.
        while (!trimmed.empty() && trimmed.front() == '"') {
            trimmed.remove_prefix(1);
        }
        while (!trimmed.empty() && trimmed.back() == '"') {
            trimmed.remove_suffix(1);
        }
        instanceId = std::string(trimmed);
    }
    if (instanceId.empty()) {
        return;
    }
    onMain([instanceId = std::move(instanceId)](MainViewModel& self) {
        self.removeChromeSessions(instanceId);
    });
}

}  // namespace quillmar
