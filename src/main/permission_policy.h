// The permission policy of window "main" on its web view: media capture turned on and the
// handler of permission requests, over the rule of permission_policy_rule.h.
#pragma once

#include <optional>
#include <string>

#include <glib-object.h>
#include <webkit2/webkit2.h>

namespace pelun {

// Turns on WebRTC and media capture in the web view's settings (nothing without settings).
void enable_web_media(WebKitWebView* web_view);

// Connects on_permission_request to the web view's "permission-request" signal, ahead of WebKit's
// default handling. The allowed host belongs to the connection and is freed with it.
void install_permission_handler(WebKitWebView* web_view, std::optional<std::string> allowed_host);

// Grants geolocation and camera/microphone requests while the top-level page is on the allowed
// host and refuses everything else. Always handles the request (returns TRUE).
gboolean on_permission_request(WebKitWebView* web_view, WebKitPermissionRequest* request,
                               gpointer allowed_host);

// The destroy notification of the handler's connection.
void free_allowed_host(gpointer allowed_host, GClosure* closure);

}  // namespace pelun
