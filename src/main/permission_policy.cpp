// The permission policy on window "main"'s web view (see permission_policy.h).
#include "permission_policy.h"

#include "permission_policy_rule.h"

namespace pelun {
namespace {

// The handler's data: the host that may be granted, or none (then nothing is granted).
struct AllowedHost {
    std::optional<std::string> host;
};

// Derived types count too, since g_type_is_a follows the type's ancestry. A request of another
// kind, such as one for notifications, gives false and so ends in a refusal.
bool is_location_or_media_request(WebKitPermissionRequest* request) {
    GType type = G_TYPE_FROM_INSTANCE(request);
    return g_type_is_a(type, webkit_geolocation_permission_request_get_type()) ||
           g_type_is_a(type, webkit_user_media_permission_request_get_type());
}

}  // namespace

void enable_web_media(WebKitWebView* web_view) {
    WebKitSettings* settings = webkit_web_view_get_settings(web_view);
    if (settings == nullptr) return;
    webkit_settings_set_enable_webrtc(settings, TRUE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
}

void install_permission_handler(WebKitWebView* web_view, std::optional<std::string> allowed_host) {
    // With no connect flags the web view comes first and the data last, the parameter order of
    // on_permission_request. GObject calls free_allowed_host when the connection goes away.
    g_signal_connect_data(web_view, "permission-request", G_CALLBACK(on_permission_request),
                          new AllowedHost{std::move(allowed_host)}, free_allowed_host,
                          static_cast<GConnectFlags>(0));
}

gboolean on_permission_request(WebKitWebView* web_view, WebKitPermissionRequest* request,
                               gpointer allowed_host) {
    const auto* allowed = static_cast<const AllowedHost*>(allowed_host);
    const char* uri = webkit_web_view_get_uri(web_view);
    std::optional<std::string_view> page_address;
    // A null address must not reach the string_view constructor; it stays nullopt, which the rule
    // refuses. The address is read afresh for each request, so moving to another host changes the
    // answer.
    if (uri != nullptr) page_address = uri;
    if (permission_granted(allowed->host, page_address, is_location_or_media_request(request))) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    // The request has been answered in either branch; TRUE stops the signal before another handler
    // answers it too.
    return TRUE;
}

void free_allowed_host(gpointer allowed_host, GClosure*) {
    delete static_cast<AllowedHost*>(allowed_host);
}

}  // namespace pelun
