// Host operations: the log (callable from any thread) and notifications.
#include "devhost/ops/op_call.h"
#include "devhost/ops/operation_groups.h"
#include "devhost/services/log_book.h"

namespace kelvane::devhost {
namespace {

// This is shared by the three log levels and accepted from any thread. The calling plug-in's name
// is stored along with the source and message texts.
void log_line(KelvaneHost* h, const char* op, LogLevel level, const char* source, const char* message) {
    OpCall c(h, op, Threading::any_thread);
    if (!c) return;
    c.service<LogBook>().add(level, c.text(source, "source"), c.text(message, "message"), c.plugin().name());
}

void log_info(KelvaneHost* h, const char* source, const char* message) {
    log_line(h, "log_info", LogLevel::info, source, message);
}
void log_warn(KelvaneHost* h, const char* source, const char* message) {
    log_line(h, "log_warn", LogLevel::warn, source, message);
}
void log_error(KelvaneHost* h, const char* source, const char* message) {
    log_line(h, "log_error", LogLevel::error, source, message);
}

void show_notification(KelvaneHost* h, const char* title, const char* message, const char* level, int32_t duration,
                       int32_t flags) {
    OpCall c(h, "show_notification");
    if (!c) return;
    Notification n{
        c.plugin().name(), c.text(title, "title"), c.text(message, "message"), c.text(level, "level"), duration, flags};
    // A level other than info, warn or error is reported, but the notification is still added with
    // that text.
    if (n.level != "info" && n.level != "warn" && n.level != "error") {
        c.fault("level \"" + n.level + "\" is none of info, warn, error");
    }
    c.service<LogBook>().add_notification(std::move(n));
}

}  // namespace

void install_log_ops(KelvaneHostTable& t) {
    t.log_info = log_info;
    t.log_warn = log_warn;
    t.log_error = log_error;
    t.show_notification = show_notification;
}

}  // namespace kelvane::devhost
