// The command channel: page calls arrive as script messages with reply, are checked (channel key,
// then the access table), routed to the core sets or the application's handler, and answered
// exactly once on the main thread.
#include <cstdio>

#include "internal.h"

namespace fw {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// A kept WebKit reply, answered and released on the main thread, with the context of the message
// it answers (reply values are made there).
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
};

// The reply's JSON text as a JavaScript string: WebKit's transfer of an object reply does not keep
// the order of its keys, so values travel as text and the page API parses them.
JSCValue* to_jsc(JSCContext* context, const Json& value) {
    std::string text = dump_json(value);
    GBytes* bytes = g_bytes_new_static(text.data(), text.size());
    JSCValue* result = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    return result;
}

// Runs on the main thread.
void answer(PendingReply* pending, const Reply& reply) {
    if (reply) {
        JSCValue* value = to_jsc(pending->context, *reply);
        webkit_script_message_reply_return_value(pending->reply, value);
        g_object_unref(value);
    } else {
        webkit_script_message_reply_return_error_message(pending->reply, reply.error().c_str());
    }
    webkit_script_message_reply_unref(pending->reply);
    g_object_unref(pending->context);
    delete pending;
}

std::shared_ptr<ReplyOnce> reply_slot(Application::Impl& impl, JSCValue* message, WebKitScriptMessageReply* reply) {
    auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                     JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
    GMainContext* context = impl.context;
    return std::make_shared<ReplyOnce>([pending, context](Reply result) {
        if (g_main_context_is_owner(context)) {
            answer(pending, result);
            return;
        }
        post_to(context, [pending, result = std::move(result)] { answer(pending, result); });
    });
}

// Compares the page's key with ours in time independent of where they differ.
bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

// The rest of `header` after `secret` (the channel key, then the page's stamp), or nullopt when
// it does not begin with it; a refused call is named by what follows where the secret would be.
std::optional<std::string_view> after_secret(std::string_view header, std::string_view secret) {
    if (secret.empty() || header.size() < secret.size() || !same_key(header.substr(0, secret.size()), secret)) {
        return std::nullopt;
    }
    return header.substr(secret.size());
}

std::string refusal_after(std::string_view header, std::string_view secret) {
    return CommandAccessTable::refusal(header.size() > secret.size() ? header.substr(secret.size()) : header);
}

// The string property `name` of an object value, or nullopt.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
    JSCValue* property = jsc_value_object_get_property(object, name);
    std::optional<std::string> text;
    if (property != nullptr && jsc_value_is_string(property)) {
        text = jsc_text(property);
    }
    if (property != nullptr) {
        g_object_unref(property);
    }
    return text;
}

// The message's header (key then command name) and its arguments. A call without arguments is sent
// as the header text alone, which spares the conversion of an empty object; a raw byte body comes
// as a text of one character per byte under "b".
struct Message {
    std::string header;
    JSCValue* args = nullptr;  // owned; null for the header-only and the bytes forms
    std::optional<std::vector<std::uint8_t>> bytes;
};

// The bytes of a text whose characters are all U+0000 to U+00FF, from its UTF-8 form.
std::optional<std::vector<std::uint8_t>> bytes_of_byte_text(JSCValue* text) {
    GBytes* utf8 = jsc_value_to_string_as_bytes(text);
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(utf8, &size));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(size);
    bool valid = true;
    for (gsize i = 0; i < size && valid; ++i) {
        if (data[i] < 0x80) {
            bytes.push_back(data[i]);
        } else if ((data[i] == 0xC2 || data[i] == 0xC3) && i + 1 < size && (data[i + 1] & 0xC0) == 0x80) {
            bytes.push_back(static_cast<std::uint8_t>(((data[i] & 0x03) << 6) | (data[i + 1] & 0x3F)));
            ++i;
        } else {
            valid = false;
        }
    }
    g_bytes_unref(utf8);
    if (!valid) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<Message> read_message(JSCValue* message) {
    // The header is read with its NUL characters, so that a command name is compared whole and
    // not only up to its first NUL.
    if (jsc_value_is_string(message)) {
        return Message{jsc_text(message), nullptr, std::nullopt};
    }
    if (!jsc_value_is_object(message)) {
        return std::nullopt;
    }
    std::optional<std::string> header = string_property(message, "h");
    if (!header) {
        return std::nullopt;
    }
    JSCValue* args = jsc_value_object_get_property(message, "a");
    if (args == nullptr || !jsc_value_is_undefined(args)) {
        return Message{std::move(*header), args, std::nullopt};
    }
    g_object_unref(args);
    JSCValue* bytes = jsc_value_object_get_property(message, "b");
    std::optional<Message> read;
    if (bytes != nullptr && jsc_value_is_string(bytes)) {
        if (auto body = bytes_of_byte_text(bytes)) {
            read = Message{std::move(*header), nullptr, std::move(body)};
        }
    } else {
        // Arguments that the page left undefined.
        read = Message{std::move(*header), nullptr, std::nullopt};
    }
    if (bytes != nullptr) {
        g_object_unref(bytes);
    }
    return read;
}

void receive(Application::Impl& impl, const std::shared_ptr<Window::Shared>& window, JSCValue* raw,
             WebKitScriptMessageReply* reply) {
    std::shared_ptr<ReplyOnce> slot = reply_slot(impl, raw, reply);
    std::optional<Message> message = read_message(raw);
    if (!message) {
        slot->settle(fail("invalid command message"));
        return;
    }
    std::unique_ptr<JSCValue, void (*)(gpointer)> args(message->args, g_object_unref);
    // Only the top frame's page API knows the key; a framed page posting to the handler directly
    // is refused like any call that the access table does not admit.
    const std::string_view header = message->header;
    const std::optional<std::string_view> stamped = after_secret(header, impl.channel_key);
    if (!stamped) {
        slot->settle(fail(refusal_after(header, impl.channel_key)));
        return;
    }
    // Then the stamp of the committed document: a call that the page before it sent and that
    // arrives only now is refused, whatever the new page may call.
    const CommittedPage& page = window->page;
    const std::optional<std::string_view> named = after_secret(*stamped, page.stamp);
    if (!named) {
        slot->settle(fail(refusal_after(*stamped, page.stamp)));
        return;
    }
    std::string command(*named);

    std::string url = page.address.value_or("");
    const whatwg::Url* parsed = page.url ? &*page.url : nullptr;
    Caller caller{
        .key = command,
        .local = parsed && parsed->scheme_view() == kAppScheme,
        // An address that does not parse can match no remote rule.
        .url = parsed ? std::string_view(url) : std::string_view(),
        .window_label = window->label,
        .webview_label = window->label,
        .parsed_url = parsed,
    };
    if (Result<void> admitted = impl.description.access_table.admit(caller); !admitted) {
        slot->settle(fail(admitted.error()));
        return;
    }

    Result<Payload> payload = message->bytes ? Payload::bytes(std::move(*message->bytes))
                              : args        ? payload_from_jsc(args.get())
                                            : Payload::json(Json::object());
    args.reset();
    if (!payload) {
        slot->settle(fail("invalid args for command `" + command + "`: " + payload.error()));
        return;
    }

    auto call = std::make_shared<Invoke::Call>(Invoke::Call{
        .app = impl.app,
        .command = command,
        .args = Args(command, std::move(*payload)),
        .window = window,
        .url = std::move(url),
    });
    Invoke invoke(std::move(call), Responder(slot));
    bool handled = command.starts_with(kPluginPrefix) ? dispatch_core(invoke, *window)
                                                      : (impl.handler && impl.handler(invoke));
    if (!handled) {
        slot->settle(fail("Command " + command + " not found"));
    }
}

// A call kept until the committed page's address is known, with its own references.
struct ParkedCall {
    std::shared_ptr<Window::Shared> window;
    JSCValue* message;
    WebKitScriptMessageReply* reply;

    ~ParkedCall() {
        g_object_unref(message);
        webkit_script_message_reply_unref(reply);
    }
};

void take(const std::shared_ptr<Window::Shared>& window, JSCValue* message, WebKitScriptMessageReply* reply) {
    // A page's first calls may come before its address has been told (the question goes out at
    // its commit); they wait for it, in order.
    if (!window->page.address) {
        std::shared_ptr<ParkedCall> parked(
            new ParkedCall{window, JSC_VALUE(g_object_ref(message)), webkit_script_message_reply_ref(reply)});
        window->parked_calls.push_back([parked] { take(parked->window, parked->message, parked->reply); });
        return;
    }
    receive(window->app->impl(), window, message, reply);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
    take(*static_cast<std::shared_ptr<Window::Shared>*>(data), message, reply);
    return TRUE;
}

void release(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Window::Shared>*>(data); }

}  // namespace

void connect_channel(Application::Impl&, WebKitUserContentManager* manager,
                     const std::shared_ptr<Window::Shared>& window) {
    std::string signal = std::string("script-message-with-reply-received::") + kChannelName;
    g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_message), new std::shared_ptr<Window::Shared>(window),
                          release, GConnectFlags(0));
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, kChannelName, nullptr)) {
        std::fprintf(stderr, "fw: cannot register the command channel's message handler\n");
        std::abort();
    }
}

std::string dump_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dump_json(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

const std::string& Invoke::command() const { return call_->command; }
const Args& Invoke::args() const { return call_->args; }
const std::string& Invoke::url() const { return call_->url; }
Application& Invoke::app() const { return *call_->app; }

Result<Window> Invoke::window() const {
    if (call_->window == nullptr) {
        return fail(kNotAWindow);
    }
    return Window(call_->window);
}

}  // namespace fw
