#include <libsecret/secret.h>

#include <string_view>

#include "platform/secrets/SecretStore.h"

namespace platform::secrets {

namespace {

// The generic schema that secret-tool also uses; only the two attributes are matched.
const SecretSchema& schema() {
    static const SecretSchema s = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return s;
}

struct Attributes {
    Attributes(const std::string& service, std::string_view account) : account_(account) {
        table = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
        g_hash_table_insert(table, const_cast<char*>("account"), account_.data());
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;

    GHashTable* table;

private:
    std::string account_;
};

// Whether the error comes from a service that is no longer the one libsecret connected to (the
// daemon replaced, a new login keyring): its session and its objects are gone with it.
bool staleService(const GError* error) {
    if (!error) return false;
    // The daemon libsecret spoke to has left the bus.
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
        return true;
    if (g_dbus_error_is_remote_error(error)) {
        gchar* name = g_dbus_error_get_remote_error(error);
        const std::string_view remote = name ? name : "";
        const bool stale = remote == "org.freedesktop.Secret.Error.NoSession" ||
                           remote == "org.freedesktop.Secret.Error.NoSuchObject" ||
                           remote == "org.freedesktop.DBus.Error.UnknownObject" ||
                           remote == "org.freedesktop.DBus.Error.UnknownMethod";
        g_free(name);
        if (stale) return true;
    }
    const std::string_view message = error->message ? error->message : "";
    return message.find("The session wrapping the secret does not exist") != std::string_view::npos ||
           message.find("Object does not exist") != std::string_view::npos;
}

// Runs `call` (which sets its error); on an error of a stale service, drops libsecret's
// process-wide connection so that the next call makes a new one, and tries once more.
template <typename Call>
auto reconnecting(Call call, GError** error) {
    auto result = call(error);
    if (staleService(*error)) {
        g_clear_error(error);
        secret_service_disconnect();
        result = call(error);
    }
    return result;
}

Status statusFrom(GError* error) {
    Status status = Status::failure(error->code, error->message ? error->message : "");
    g_error_free(error);
    return status;
}

}  // namespace

LibsecretStore::LibsecretStore(std::string service) : service_(std::move(service)) {}

ReadResult LibsecretStore::read(std::string_view account) {
    Attributes attributes(service_, account);
    GError* error = nullptr;
    SecretValue* value = reconnecting(
        [&](GError** e) { return secret_password_lookupv_binary_sync(&schema(), attributes.table, nullptr, e); }, &error);
    if (error) return {std::nullopt, statusFrom(error)};
    if (!value) return {};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string text(bytes, length);
    secret_value_unref(value);
    return {std::move(text), {}};
}

Status LibsecretStore::write(std::string_view account, std::string_view value) {
    Attributes attributes(service_, account);
    // The Secret Service replaces an item with the same attributes within one call, so a failed
    // write leaves the previous item in place.
    SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
    std::string label = service_ + " " + std::string(account);
    GError* error = nullptr;
    reconnecting(
        [&](GError** e) {
            return secret_password_storev_binary_sync(&schema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                                      label.c_str(), secret, nullptr, e);
        },
        &error);
    secret_value_unref(secret);
    if (error) return statusFrom(error);
    return {};
}

Status LibsecretStore::remove(std::string_view account) {
    Attributes attributes(service_, account);
    GError* error = nullptr;
    reconnecting([&](GError** e) { return secret_password_clearv_sync(&schema(), attributes.table, nullptr, e); },
                 &error);
    if (error) return statusFrom(error);
    return {};
}

}  // namespace platform::secrets
