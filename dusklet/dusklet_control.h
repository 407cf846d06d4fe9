#ifndef DUSKLET_DUSKLET_CONTROL_H
#define DUSKLET_DUSKLET_CONTROL_H
/*
 * Test controls of the dusklet stand-in. They steer what the bridge answers
 * and report what callers did wrong. Settings are process-wide and apply to
 * every live bridge; dusklet_control_reset() returns to the defaults.
 *
 * Function names are the exported names ("sp_search", "sp_auth_poll_oauth"...).
 */

#include "dusklet/dusklet.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Destroys every live bridge (joining its threads), releases every live set,
 * releases held calls, forgets faults, call counts and queued failures, and
 * restores every default: no catalogue (the next sp_bridge_create reads
 * KELVANE_DUSKLET_CATALOGUE again), credentials accepted, browser logins
 * approved, 300 s login time-out, real clock. */
DUSKLET_API void dusklet_control_reset(void);

/* Replaces the catalogue (format in dusklet/README.md). -1 with a message when
 * the text is not a valid catalogue; the old one then stays. */
DUSKLET_API int32_t dusklet_control_set_catalogue(const char* json, char* error, uint32_t error_capacity);

/* Login */
/* Writes a credentials text that sp_auth_login_with_credentials accepts. */
DUSKLET_API int32_t dusklet_control_issue_credentials(char* out, uint32_t capacity);
/* While set, every credentials text is refused, issued ones included. */
DUSKLET_API void dusklet_control_refuse_credentials(int32_t refuse);
/* What the browser answers to a login: approve (default) or deny with `message` (null: a default text). */
DUSKLET_API void dusklet_control_set_login_outcome(int32_t approve, const char* message);
/* Browser logins started from now on fail when unfinished after `ms` (default 300000). */
DUSKLET_API void dusklet_control_set_login_timeout_ms(int64_t ms);
/* Moves the clock that login time-outs read forward; nothing else sees it.
 * That clock follows real time, except while the manual clock is on: then it
 * moves only with this call and with dusklet_control_advance. */
DUSKLET_API void dusklet_control_advance_login_clock(int64_t ms);
/* While set, sp_auth_start_oauth listens on a free port of the system's
 * choosing instead of the one asked for (the returned address names it). */
DUSKLET_API void dusklet_control_set_oauth_any_port(int32_t on);
/* Decides every pending browser login as if its address had been opened;
 * returns how many were pending. */
DUSKLET_API int32_t dusklet_control_finish_login(void);
/* Sets the connection state of every live bridge. */
DUSKLET_API void dusklet_control_set_connection_state(int32_t state);

/* Injected failures and latches */
/* The next call of `function` fails with `message` (null: a default text);
 * queued per name, so two calls queue two failures. */
DUSKLET_API void dusklet_control_fail_next(const char* function, const char* message);
/* Calls of `function` wait inside the bridge until released (or their bridge is destroyed). */
DUSKLET_API void dusklet_control_hold(const char* function);
DUSKLET_API void dusklet_control_release(const char* function);
/* 1 once at least `count` calls of `function` wait on its latch, 0 after `timeout_ms`. */
DUSKLET_API int32_t dusklet_control_wait_held(const char* function, int32_t count, int32_t timeout_ms);

/* Clock and playback */
/* While on, audio blocks go out only through dusklet_control_advance, and
 * login time-outs see no time pass but what the controls advance. */
DUSKLET_API void dusklet_control_set_manual_clock(int32_t on);
/* Manual clock: the login clock moves `ms`, every live bridge plays `ms` (in 10 ms blocks) and delivers the
 * resulting callbacks before this returns. 0 on success, -1 when a bridge
 * thread did not finish within 10 s (a blocked callback). */
DUSKLET_API int32_t dusklet_control_advance(int32_t ms);
/* Waits until every state callback queued so far has been delivered; 0 or -1 as above. */
DUSKLET_API int32_t dusklet_control_sync(void);
/* The current track of every live bridge jumps to its end. */
DUSKLET_API void dusklet_control_end_track(void);
/* Every live bridge sends one more state callback with its current state;
 * with `null_strings` set, all five string pointers are null. */
DUSKLET_API void dusklet_control_emit_state(int32_t null_strings);

/* Faults (misuse the bridge caught) and call counts */
DUSKLET_API int32_t dusklet_control_fault_count(void);
/* Writes fault `index` as "function: message"; its length, or -1 when out of range. */
DUSKLET_API int32_t dusklet_control_fault_text(int32_t index, char* out, uint32_t capacity);
/* 1 when a fault of `function` (any when null or empty) holds `text`. */
DUSKLET_API int32_t dusklet_control_has_fault(const char* function, const char* text);
DUSKLET_API void dusklet_control_clear_faults(void);
/* Faults are also printed to standard error as they come (on by default). */
DUSKLET_API void dusklet_control_set_fault_echo(int32_t on);
/* Records a "never freed" fault for every live result set and a "never
 * destroyed" fault for every live bridge not reported before; returns how many. */
DUSKLET_API int32_t dusklet_control_check_leaks(void);
DUSKLET_API int64_t dusklet_control_call_count(const char* function);
DUSKLET_API int32_t dusklet_control_live_bridges(void);
DUSKLET_API int32_t dusklet_control_live_sets(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* DUSKLET_DUSKLET_CONTROL_H */
