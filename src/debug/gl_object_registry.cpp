/*
 * Keeps a record of every GL object created through the registry, never removing one, along with
 * per-label counters of creations, releases, wrong-context releases and releases of unknown
 * objects. create appends an alive record. release finds the newest alive match and compares its
 * creation context with the current one; on a mismatch it logs an error and, when the setting asks
 * for it, dumps the context ledger and aborts. report_leaks, records, alive and stats read the
 * same data under one mutex. Logging happens with that mutex held, so the logger's lock nests
 * inside the registry's.
 */
#include "debug/gl_object_registry.h"

#include <cstdlib>

#include "debug/context_ledger.h"
#include "debug/debug_logger.h"
#include "platform/clock.h"

namespace kelvane::debug {

namespace {

constexpr size_t kLedgerLinesOnAbort = 16;

// The wall clock is cast to unsigned for the record's millisecond fields.
uint64_t now_ms() {
    return static_cast<uint64_t>(platform::wall_clock_ms());
}

// Labels are string views that need not end in a null, so they are printed with %.*s and this
// length.
int printf_length(std::string_view s) {
    return static_cast<int>(s.size());
}

}  // namespace

const char* gl_object_type_name(GlObjectType type) {
    switch (type) {
        case GlObjectType::vao:
            return "VAO";
        case GlObjectType::vbo:
            return "VBO";
        case GlObjectType::program:
            return "program";
        case GlObjectType::texture:
            return "texture";
        case GlObjectType::fbo:
            return "FBO";
    }
    return "?";
}

GlObjectRegistry& GlObjectRegistry::instance() {
    static GlObjectRegistry registry;
    return registry;
}

GlObjectRegistry::GlObjectRegistry() {
    // Few labels are expected, so room for 8 is reserved up front.
    stats_.reserve(8);
    stats_.max_load_factor(1.0f);
}

// Makes a zeroed entry carrying the label on first use, so counters exist even for a label only
// seen in a failed release.
GlObjectStats& GlObjectRegistry::stats_of(std::string_view label) {
    auto it = stats_.find(std::string(label));
    if (it == stats_.end()) {
        it = stats_.emplace(std::string(label), GlObjectStats{}).first;
        it->second.label = std::string(label);
    }
    return it->second;
}

size_t GlObjectRegistry::create(std::string_view label, GlObjectType type, uint32_t id, const void* owner,
                                std::string_view owner_name, void* context, const char* file, int32_t line) {
    std::lock_guard lock(mutex_);
    GlObjectRecord record;
    record.label = std::string(label);
    record.type = type;
    record.id = id;
    record.owner = owner;
    record.owner_name = std::string(owner_name);
    record.context = context;
    record.created_ms = now_ms();
    record.created_frame = thread_debug_context().frame;
    record.file = file;
    record.line = line;
    // Records are only appended, so the returned index keeps pointing at this record.
    records_.push_back(std::move(record));

    GlObjectStats& s = stats_of(label);
    // Owner name and type are overwritten by each creation, so the stats show the latest values
    // for the label.
    s.owner_name = std::string(owner_name);
    s.type = type;
    ++s.created;

    DebugLogger& logger = DebugLogger::instance();
    if (logger.should_log(kLevelTrace, kCategoryRegistry)) {
        debug_log(logger, kLevelTrace, kCategoryRegistry, file, line,
                  "registry: CREATE %s %.*s id=%u ctx=%p owner=%.*s", gl_object_type_name(type), printf_length(label),
                  label.data(), id, context, printf_length(owner_name), owner_name.data());
    }
    return records_.size() - 1;
}

void GlObjectRegistry::release(std::string_view label, GlObjectType type, uint32_t id, void* context) {
    std::lock_guard lock(mutex_);
    DebugLogger& logger = DebugLogger::instance();
    GlObjectRecord* found = nullptr;
    // The search runs newest first, so when the same GL name was created again under one label,
    // the latest alive record is the one released.
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        if (it->alive && it->type == type && it->id == id && it->label == label) {
            found = &*it;
            break;
        }
    }
    if (found == nullptr) {
        if (logger.should_log(kLevelWarn, kCategoryRegistry)) {
            debug_log(logger, kLevelWarn, kCategoryRegistry, __FILE__, __LINE__,
                      "registry: release for unregistered %s %.*s id=%u ctx=%p", gl_object_type_name(type),
                      printf_length(label), label.data(), id, context);
        }
        // Nothing is marked released; only the label's counter moves.
        ++stats_of(label).unregistered_releases;
        return;
    }

    // An unknown context on either side (null) is never counted as wrong. Example: an object
    // created in context A and released with B current is wrong; one released with a null current
    // context is not.
    const bool wrong = found->context != nullptr && context != nullptr && found->context != context;
    if (wrong) {
        if (logger.should_log(kLevelError, kCategoryRegistry)) {
            debug_log(logger, kLevelError, kCategoryRegistry, __FILE__, __LINE__,
                      "registry: WRONG CONTEXT release %s %.*s id=%u owner_ctx=%p cur_ctx=%p owner=%s",
                      gl_object_type_name(type), printf_length(label), label.data(), id, found->context, context,
                      found->owner_name.c_str());
        }
        if (debug_settings().abort_on_wrong_context.load()) {
            // The ledger dump runs with the registry mutex held; it takes and releases the ledger
            // lock, then the logger's.
            ContextLedger::instance().dump(kLedgerLinesOnAbort);
            std::abort();
        }
    }
    // A wrong-context release is still marked released, so it no longer shows as a leak.
    found->alive = false;
    found->released_ms = now_ms();
    found->released_frame = thread_debug_context().frame;
    found->released_in_wrong_context = wrong;

    GlObjectStats& s = stats_of(label);
    ++s.released;
    if (wrong) ++s.wrong_context_releases;

    if (logger.should_log(kLevelTrace, kCategoryRegistry)) {
        debug_log(logger, kLevelTrace, kCategoryRegistry, __FILE__, __LINE__, "registry: RELEASE %s %.*s id=%u ctx=%p",
                  gl_object_type_name(type), printf_length(label), label.data(), id, context);
    }
}

size_t GlObjectRegistry::report_leaks(void* context) const {
    std::lock_guard lock(mutex_);
    DebugLogger& logger = DebugLogger::instance();
    size_t leaks = 0;
    for (const GlObjectRecord& r : records_) {
        // With a null context every alive record counts; otherwise only those created in that
        // context do.
        if (!r.alive || (context != nullptr && r.context != context)) continue;
        ++leaks;
        if (logger.should_log(kLevelWarn, kCategoryRegistry)) {
            debug_log(logger, kLevelWarn, kCategoryRegistry, r.file, r.line,
                      "registry: LEAK %s %s id=%u ctx=%p owner=%s", gl_object_type_name(r.type), r.label.c_str(), r.id,
                      r.context, r.owner_name.c_str());
        }
    }
    return leaks;
}

std::vector<GlObjectRecord> GlObjectRegistry::records() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can read it without holding the lock.
    return records_;
}

std::vector<GlObjectRecord> GlObjectRegistry::alive(void* context) const {
    std::lock_guard lock(mutex_);
    std::vector<GlObjectRecord> out;
    for (const GlObjectRecord& r : records_) {
        if (r.alive && (context == nullptr || r.context == context)) out.push_back(r);
    }
    return out;
}

std::optional<GlObjectStats> GlObjectRegistry::stats(std::string_view label) const {
    std::lock_guard lock(mutex_);
    auto it = stats_.find(std::string(label));
    if (it == stats_.end()) return std::nullopt;
    return it->second;
}

}  // namespace kelvane::debug
