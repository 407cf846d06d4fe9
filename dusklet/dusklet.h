#ifndef DUSKLET_DUSKLET_H
#define DUSKLET_DUSKLET_H
/*
 * dusklet: the music-streaming bridge (session, login, playback with decoded
 * audio handed back, search, library listings).
 *
 * Conventions every function follows:
 * - A bridge handle comes from sp_bridge_create and is passed first to every
 *   function that works on a session. Result sets come from the search and
 *   listing functions and are passed first to their accessors.
 * - Status results: 0 is success, -1 failure; sp_auth_poll_oauth gives 0 while
 *   the login is pending, 1 once it succeeded, -1 when it failed.
 * - Error text: the caller passes a zeroed buffer and its capacity, always as
 *   the last two arguments; an empty buffer after the call means no message.
 *   Texts are cut on a character boundary and always NUL-terminated.
 * - Result sets are released with their own free function; entry accessors take
 *   an index from 0 below the set's count. Returned strings belong to the set
 *   until it is released and may be null (read them as empty).
 * - Every function may be called from any thread. Callbacks come on the
 *   bridge's own thread, never on the caller's, with the user pointer given at
 *   registration, and never after sp_bridge_destroy has returned.
 * - Misuse (an unknown or destroyed handle, a set released twice, an index out
 *   of range) never crashes: the call returns null, 0 or -1 and does nothing.
 */

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(DUSKLET_BUILDING)
#define DUSKLET_API __declspec(dllexport)
#else
#define DUSKLET_API __declspec(dllimport)
#endif
#else
#define DUSKLET_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handles: never dereferenced by callers. */
typedef struct sp_bridge sp_bridge;
typedef struct sp_search_result sp_search_result;     /* from sp_search, sp_search_library */
typedef struct sp_playlist_result sp_playlist_result; /* from sp_get_user_playlists */
typedef struct sp_playlist_tracks sp_playlist_tracks; /* from sp_get_liked_songs_page, sp_get_playlist_tracks */

/* Connection states given by sp_connection_state. */
enum {
    SP_CONNECTION_NONE = 0,
    SP_CONNECTION_CONNECTED = 1,
    SP_CONNECTION_LOST = 2,
};

/* The format of every audio block handed to the audio callback. */
enum {
    SP_AUDIO_SAMPLE_RATE = 48000,
    SP_AUDIO_CHANNELS = 2,
};

/* Playback state handed to the state callback after each change. The strings
 * live for the duration of the callback only; a null string means "unchanged". */
typedef struct sp_state_record {
    int32_t playing;     /* non-zero while playing */
    int32_t position_ms; /* delivered position */
    int32_t duration_ms;
    int32_t reserved;
    const char* track_uri;
    const char* track_name;
    const char* artist;
    const char* album;
    const char* art_url;
} sp_state_record;

/* Filled by sp_get_playback_snapshot. */
typedef struct sp_playback_snapshot {
    uint64_t track_key; /* changes with every play and every stop */
    uint8_t reserved0[8];
    int32_t playing;     /* non-zero while playing */
    int32_t sample_rate; /* of the audio handed to the audio callback */
    int32_t channels;
    int32_t ended; /* non-zero once the track has played to its end */
    int32_t position_ms;
    int32_t duration_ms;
    uint8_t reserved1[520];
    char track_uri[256];
    char track_name[512];
    char artist[512];
    char album[512];
    char art_url[512];
} sp_playback_snapshot;

/* Hands interleaved float samples to the host: `count` counts floats (frames
 * times channels). Returns how many floats were taken, from 0 to `count`;
 * whatever is not taken is offered again by the next call. */
typedef int32_t (*sp_audio_callback)(const float* samples, int32_t count, int32_t sample_rate, int32_t channels,
                                     void* user);
typedef void (*sp_state_callback)(const sp_state_record* state, void* user);

/* Session */
DUSKLET_API sp_bridge* sp_bridge_create(char* error, uint32_t error_capacity);
/* Stops playback and login, waits for the bridge's threads: no callback comes afterwards. */
DUSKLET_API void sp_bridge_destroy(sp_bridge* bridge);
DUSKLET_API void sp_set_audio_callback(sp_bridge* bridge, sp_audio_callback callback, void* user);
DUSKLET_API void sp_set_state_callback(sp_bridge* bridge, sp_state_callback callback, void* user);
/* SP_CONNECTION_NONE, SP_CONNECTION_CONNECTED or SP_CONNECTION_LOST. */
DUSKLET_API int32_t sp_connection_state(sp_bridge* bridge);

/* Login */
DUSKLET_API int32_t sp_auth_login_with_credentials(sp_bridge* bridge, const char* credentials, char* error,
                                                   uint32_t error_capacity);
/* Listens on 127.0.0.1:`port` and writes the address the user's browser opens. */
DUSKLET_API int32_t sp_auth_start_oauth(sp_bridge* bridge, uint32_t port, char* url, uint32_t url_capacity, char* error,
                                        uint32_t error_capacity);
/* 0 pending; 1 done, `credentials` holds the text to keep for the next session; -1 failed. */
DUSKLET_API int32_t sp_auth_poll_oauth(sp_bridge* bridge, char* credentials, uint32_t credentials_capacity, char* error,
                                       uint32_t error_capacity);

/* Playback */
DUSKLET_API int32_t sp_play_track(sp_bridge* bridge, const char* track_uri, char* error, uint32_t error_capacity);
DUSKLET_API void sp_pause(sp_bridge* bridge);
DUSKLET_API void sp_resume(sp_bridge* bridge);
DUSKLET_API void sp_stop(sp_bridge* bridge);
DUSKLET_API void sp_set_volume(sp_bridge* bridge, float volume); /* 0..1 */
DUSKLET_API int32_t sp_get_playback_snapshot(sp_bridge* bridge, sp_playback_snapshot* snapshot);

/* Position */
DUSKLET_API int32_t sp_position_ms(sp_bridge* bridge);
/* Takes effect with the next audio block. */
DUSKLET_API void sp_seek(sp_bridge* bridge, uint32_t position_ms);

/* Search: `type` is "track", "album", "artist" or "playlist"; at most `limit` (1..50) entries from `offset` on. */
DUSKLET_API sp_search_result* sp_search(sp_bridge* bridge, const char* query, const char* type, int32_t limit,
                                        int32_t offset, char* error, uint32_t error_capacity);
/* Entries of every kind saved in the user's library. */
DUSKLET_API sp_search_result* sp_search_library(sp_bridge* bridge, const char* query, int32_t limit, char* error,
                                                uint32_t error_capacity);
DUSKLET_API int32_t sp_search_result_count(const sp_search_result* set);
/* "track", "album", "artist" or "playlist". */
DUSKLET_API const char* sp_search_result_kind(const sp_search_result* set, int32_t index);
DUSKLET_API const char* sp_search_result_uri(const sp_search_result* set, int32_t index);
DUSKLET_API const char* sp_search_result_name(const sp_search_result* set, int32_t index);
DUSKLET_API const char* sp_search_result_artist(const sp_search_result* set, int32_t index);
DUSKLET_API const char* sp_search_result_album(const sp_search_result* set, int32_t index);
DUSKLET_API const char* sp_search_result_art_url(const sp_search_result* set, int32_t index);
DUSKLET_API int32_t sp_search_result_duration_ms(const sp_search_result* set, int32_t index);
DUSKLET_API void sp_search_result_free(sp_search_result* set);

/* Playlists saved in the user's library */
DUSKLET_API sp_playlist_result* sp_get_user_playlists(sp_bridge* bridge, char* error, uint32_t error_capacity);
DUSKLET_API int32_t sp_playlist_result_count(const sp_playlist_result* set);
DUSKLET_API const char* sp_playlist_result_uri(const sp_playlist_result* set, int32_t index);
DUSKLET_API const char* sp_playlist_result_name(const sp_playlist_result* set, int32_t index);
DUSKLET_API const char* sp_playlist_result_art_url(const sp_playlist_result* set, int32_t index);
DUSKLET_API int32_t sp_playlist_result_track_count(const sp_playlist_result* set, int32_t index);
DUSKLET_API void sp_playlist_result_free(sp_playlist_result* set);

/* Tracks: one page of the liked collection, or a whole playlist (or album) */
DUSKLET_API sp_playlist_tracks* sp_get_liked_songs_page(sp_bridge* bridge, int32_t offset, int32_t limit, char* error,
                                                        uint32_t error_capacity);
DUSKLET_API sp_playlist_tracks* sp_get_playlist_tracks(sp_bridge* bridge, const char* playlist_id, char* error,
                                                       uint32_t error_capacity);
DUSKLET_API int32_t sp_playlist_tracks_count(const sp_playlist_tracks* set);    /* entries in this set */
DUSKLET_API int32_t sp_playlist_tracks_total(const sp_playlist_tracks* set);    /* entries of the whole collection */
DUSKLET_API const char* sp_playlist_tracks_name(const sp_playlist_tracks* set); /* collection name, may be null */
DUSKLET_API const char* sp_playlist_tracks_uri(const sp_playlist_tracks* set, int32_t index);
DUSKLET_API const char* sp_playlist_tracks_track_name(const sp_playlist_tracks* set, int32_t index);
DUSKLET_API const char* sp_playlist_tracks_artist(const sp_playlist_tracks* set, int32_t index);
DUSKLET_API const char* sp_playlist_tracks_art_url(const sp_playlist_tracks* set, int32_t index);
DUSKLET_API int32_t sp_playlist_tracks_duration_ms(const sp_playlist_tracks* set, int32_t index);
DUSKLET_API void sp_playlist_tracks_free(sp_playlist_tracks* set);

#ifdef __cplusplus
} /* extern "C" */
#define DUSKLET_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define DUSKLET_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* The two records are exchanged by address: their layout is part of the interface. */
DUSKLET_STATIC_ASSERT(sizeof(void*) == 8, "dusklet's records are laid out for 64-bit pointers");
DUSKLET_STATIC_ASSERT(offsetof(sp_state_record, playing) == 0, "state record: playing");
DUSKLET_STATIC_ASSERT(offsetof(sp_state_record, position_ms) == 4, "state record: position");
DUSKLET_STATIC_ASSERT(offsetof(sp_state_record, duration_ms) == 8, "state record: duration");
DUSKLET_STATIC_ASSERT(offsetof(sp_state_record, track_uri) == 16, "state record: track URI");
DUSKLET_STATIC_ASSERT(offsetof(sp_state_record, track_name) == 24, "state record: track name");
DUSKLET_STATIC_ASSERT(offsetof(sp_state_record, artist) == 32, "state record: artist");
DUSKLET_STATIC_ASSERT(offsetof(sp_state_record, album) == 40, "state record: album");
DUSKLET_STATIC_ASSERT(offsetof(sp_state_record, art_url) == 48, "state record: artwork URL");
DUSKLET_STATIC_ASSERT(sizeof(sp_state_record) == 56, "state record: size");

DUSKLET_STATIC_ASSERT(offsetof(sp_playback_snapshot, track_key) == 0, "snapshot: track key");
DUSKLET_STATIC_ASSERT(offsetof(sp_playback_snapshot, playing) == 16, "snapshot: playing");
DUSKLET_STATIC_ASSERT(offsetof(sp_playback_snapshot, sample_rate) == 20, "snapshot: value at 20");
DUSKLET_STATIC_ASSERT(offsetof(sp_playback_snapshot, channels) == 24, "snapshot: value at 24");
DUSKLET_STATIC_ASSERT(offsetof(sp_playback_snapshot, ended) == 28, "snapshot: ended");
DUSKLET_STATIC_ASSERT(offsetof(sp_playback_snapshot, position_ms) == 32, "snapshot: position");
DUSKLET_STATIC_ASSERT(offsetof(sp_playback_snapshot, duration_ms) == 36, "snapshot: duration");
DUSKLET_STATIC_ASSERT(offsetof(sp_playback_snapshot, track_uri) == 560, "snapshot: track URI");
DUSKLET_STATIC_ASSERT(offsetof(sp_playback_snapshot, track_name) == 816, "snapshot: track name");
DUSKLET_STATIC_ASSERT(offsetof(sp_playback_snapshot, artist) == 1328, "snapshot: artist");
DUSKLET_STATIC_ASSERT(offsetof(sp_playback_snapshot, album) == 1840, "snapshot: album");
DUSKLET_STATIC_ASSERT(offsetof(sp_playback_snapshot, art_url) == 2352, "snapshot: artwork URL");
DUSKLET_STATIC_ASSERT(sizeof(sp_playback_snapshot) == 2864, "snapshot: size");

#endif /* DUSKLET_DUSKLET_H */
