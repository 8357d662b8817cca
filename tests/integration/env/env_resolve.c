/* Resolves each host name given with GLib's resolver, asking for IPv4 addresses only as
 * WebKit's network stack does when it races IPv4 against IPv6, and prints "name address" per
 * answer; exits 1 when a name has no answer. That lookup is the one glibc's AI_ADDRCONFIG
 * empties when 127.0.0.1 is the only IPv4 address configured. */
#include <gio/gio.h>
#include <stdio.h>

int main(int argc, char **argv)
{
    GResolver *resolver = g_resolver_get_default();
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        GError *error = NULL;
        GList *addresses = g_resolver_lookup_by_name_with_flags(
            resolver, argv[i], G_RESOLVER_NAME_LOOKUP_FLAGS_IPV4_ONLY, NULL, &error);
        if (addresses == NULL) {
            fprintf(stderr, "%s: %s\n", argv[i], error ? error->message : "no answer");
            g_clear_error(&error);
            status = 1;
            continue;
        }
        for (GList *a = addresses; a != NULL; a = a->next) {
            gchar *text = g_inet_address_to_string(G_INET_ADDRESS(a->data));
            printf("%s %s\n", argv[i], text);
            g_free(text);
        }
        g_resolver_free_addresses(addresses);
    }
    g_object_unref(resolver);
    return status;
}
