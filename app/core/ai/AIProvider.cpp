/*
 * Settles the provider by asking its sources in a fixed order and returning at the first usable
 * one; a stored or shipped value that fromRawValue rejects falls through to the next source.
 */
#include "app/core/ai/AIProvider.h"

#include "app/core/keychain/Keychain.h"
#include "app/core/settings/Settings.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"

namespace ostrel {

AIProvider AIProvider::current() {
    if (NotesMode::current() == NotesMode::local) return local;
    if (auto provider = fromRawValue(platform::defaults::UserDefaults::standard()->string("aiProvider").value_or("")))
        return *provider;
    if (auto shipped = platform::bundle::Bundle::main()->string("TreliskAIProvider"))
        if (auto provider = fromRawValue(*shipped)) return *provider;
    // With both keys stored, or neither, the choice is claude.
    if (hasKeychainItem("openai-api-key") && !hasKeychainItem("anthropic-api-key")) return openai;
    return claude;
}

}  // namespace ostrel
