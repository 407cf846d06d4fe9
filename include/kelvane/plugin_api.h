/*
 * Defines the C-compatible boundary between the host and a plug-in library, which is crossed in
 * both directions. The host gets a PluginDescriptor from the library's exported init function and
 * calls its entry pointers. The plug-in calls back through host->table, a struct of 274
 * pointer-sized slots, passing the KelvaneHost pointer it was given as the first argument. Values
 * the table creates, such as WidgetHandle values, int32_t panel, window and dialog ids, and
 * uint32_t image, stream, capture and effect ids, are opaque tokens that the plug-in hands back to
 * later entries.
 */
#pragma once
// The Kelvane plug-in interface: the host object with its table of operations,
// the plug-in descriptor and the records that cross the boundary.
//
// Layout is ABI: every record's size and every table position is pinned by a
// static_assert below. Operation N lives at table entry N (zero-based); entries
// the host does not offer are null, and positions this interface does not name
// are reserved null slots.

#include <cstddef>
#include <cstdint>

// Declared ahead of its body so that the descriptor, the callback types and the table entries can
// all take KelvaneHost* before the struct itself appears at the end, after the table it points to.
struct KelvaneHost;
struct KelvaneHostTable;

// The interface version every plug-in puts in PluginInfo::api_version.
constexpr uint32_t kPluginApiVersion = 16;

using WidgetHandle = uint64_t;  // 0 is never a widget

// Plug-in record handed to get_info; the host owns it, the plug-in fills it.
struct PluginInfo {
    // A 32-bit field at offset 0. With reserved_ beside it, the first 8-byte word is filled, so
    // the string pointers start at offset 8.
    uint32_t api_version;  // kPluginApiVersion in every plug-in
    // Makes explicit the 4 bytes the compiler would otherwise insert before name. Changing this
    // field's width would move name off offset 8 and trip the PluginInfo static_assert.
    uint32_t reserved_;    // padding, never written
    // The four string pointers sit at offsets 8, 16, 24 and 32, so the record is 4 + 4 + 4 * 8 =
    // 40 bytes. The asserts check name and author, the first and last of them.
    const char* name;
    const char* version;
    const char* description;
    const char* author;
};

// The seven entry functions, in this order; null means "not provided".
struct PluginDescriptor {
    // Each entry is one 8-byte function pointer, so seven of them fill the 56 bytes asserted
    // below. Inserting or reordering an entry would shift every later one for a plug-in built
    // against the old order.
    int32_t (*init)(KelvaneHost* host);
    void (*shutdown)(KelvaneHost* host);
    void (*on_frame)(KelvaneHost* host, double frame_seconds);
    // This is the only entry without a host argument, so it needs no host object. The plug-in
    // writes into the host-owned record passed in and returns a PluginInfo pointer.
    PluginInfo* (*get_info)(PluginInfo* info);
    // Paired with load_state: both address a pane by the same int32_t pane_id, one producing text
    // and the other taking a json string.
    const char* (*save_state)(KelvaneHost* host, int32_t pane_id);
    void (*load_state)(KelvaneHost* host, int32_t pane_id, const char* json);
    int32_t (*create_panel)(KelvaneHost* host);
};

using CommandCallback = void (*)(KelvaneHost* host, void* user);

// One row of a plug-in's command table.
struct CommandSpec {
    // id, description, callback and user follow the argument order of register_command (entry 30),
    // and chord is the text bind_key (entry 31) takes together with a command id. That gives five
    // 8-byte words, 40 bytes, with chord last at offset 32.
    const char* id;
    const char* description;
    CommandCallback callback;
    // Carried as-is into the registration, and it is the value CommandCallback's user parameter is
    // typed to receive.
    void* user;
    const char* chord;  // null or empty: no default chord
};

// One row handed to set_list_rows; texts are copied by the host during the call.
struct ListRow {
    // Four string pointers fill bytes 0 to 31. Only meta and badge document null as "none", so
    // text and detail are expected to point at strings.
    const char* text;
    const char* detail;
    const char* meta;   // null for none
    const char* badge;  // null for none
    // image and flags share the fifth 8-byte word, at offsets 32 and 36.
    uint32_t image;     // image id from create_image, 0 for none
    int32_t flags;
    // The two reserved words occupy offsets 40 and 44 and bring the record to 48 bytes. The
    // asserts pin that size and the 44 offset, so a field placed here must replace one of them
    // rather than be added.
    uint32_t reserved0;
    uint32_t reserved1;
};

// Describes the canvas being drawn. Bytes 0-7 carry the canvas widget for the
// host's own use; plug-ins read only the size.
struct CanvasInfo {
    WidgetHandle canvas;
    // The two size fields sit at offsets 8 and 12, right after the 8-byte canvas handle, making
    // the record 16 bytes. A DrawCallback receives this record by const pointer.
    int32_t width;
    int32_t height;
};

// Filled by stat_file (entry 41) through its out pointer. Layout is size at 0, mtime at 8 and
// is_dir at 16, 24 bytes in total.
struct FileStat {
    uint64_t size;
    uint64_t mtime;  // compared for equality only
    // A uint32_t rather than bool fixes this field at 4 bytes on every compiler. reserved_ then
    // pads the record to the asserted 24 bytes.
    uint32_t is_dir;
    uint32_t reserved_;
};

// Element type of the out array that list_directory (entry 38) fills alongside a capacity
// argument. Each element is 32 bytes: the name pointer, then is_dir at offset 8, then reserved
// bytes.
struct DirEntry {
    const char* name;  // host-owned
    uint32_t is_dir;
    // 8 + 4 + 20 = 32 bytes. Because a byte array needs no alignment, no implicit padding is added
    // after is_dir.
    uint8_t reserved_[20];
};

// Files dropped on a panel: `count` UTF-8 paths, in drop order.
struct DropInfo {
    // paths[0] through paths[count - 1] are the dropped paths, and a count of 0 leaves nothing to
    // read. The record reaches a DropCallback by const pointer.
    int32_t count;
    const char* const* paths;
};

// Callback forms. Each registered callback is called on the host thread with
// the user pointer given at registration.
using EventCallback = int32_t (*)(KelvaneHost* host, const char* event, const char* payload, void* user);
using ClickCallback = void (*)(void* user);
using ValueCallback = void (*)(float value, void* user);
using ToggleCallback = void (*)(int32_t checked, void* user);
using TextCallback = void (*)(const char* text, void* user);
// The second argument is reserved and always 0; no plug-in reads it.
using SelectCallback = void (*)(int32_t index, int32_t reserved, void* user);
using DrawCallback = void (*)(const CanvasInfo* info, void* user);
using CanvasEventCallback = void (*)(const void* event, void* user);
// Window change callbacks receive no user pointer.
using WindowChangeCallback = void (*)(KelvaneHost* host, int32_t window_id, const char* key, const char* value_text);
using PanelKeyCallback = int32_t (*)(KelvaneHost* host, int32_t panel_id, int32_t key, int32_t scancode, int32_t action,
                                     int32_t mods, void* user);
using PanelFocusCallback = void (*)(KelvaneHost* host, int32_t panel_id, int32_t focused, void* user);
using PanelContextResetCallback = void (*)(int32_t panel_id, void* user);
using DropCallback = void (*)(KelvaneHost* host, int32_t panel_id, const DropInfo* drop, void* user);

// set_plugin_config flags: replace the calling plug-in's section, or merge the
// text's top-level members into it (a later duplicate key wins).
constexpr int32_t kConfigMerge = 0;
// Passed as the flags argument of set_plugin_config (entry 57), and a zero flags value means
// merge. Example: a section holding a=1 and b=2, merged with text giving b=5 and c=7, becomes a=1,
// b=5, c=7; replaced with the same text, it becomes b=5, c=7.
constexpr int32_t kConfigReplace = 1;

// Number of entries in the host table.
constexpr size_t kHostTableSize = 274;

// Each member is exactly one pointer-sized slot, so an entry's index is its byte offset divided by
// 8. The trailing number comments give that index, and the static_asserts verify it. An operation
// can be named only by turning a reserved_N line of the same index into it, or by appending after
// 273 and raising kHostTableSize; adding a line anywhere else shifts every later entry.
struct KelvaneHostTable {
    // Slots 0 to 29 name no operation here. They must stay as 30 pointer-sized members so that
    // register_command lands at offset 30 * 8 = 240.
    void* reserved_0;
    void* reserved_1;
    void* reserved_2;
    void* reserved_3;
    void* reserved_4;
    void* reserved_5;
    void* reserved_6;
    void* reserved_7;
    void* reserved_8;
    void* reserved_9;
    void* reserved_10;
    void* reserved_11;
    void* reserved_12;
    void* reserved_13;
    void* reserved_14;
    void* reserved_15;
    void* reserved_16;
    void* reserved_17;
    void* reserved_18;
    void* reserved_19;
    void* reserved_20;
    void* reserved_21;
    void* reserved_22;
    void* reserved_23;
    void* reserved_24;
    void* reserved_25;
    void* reserved_26;
    void* reserved_27;
    void* reserved_28;
    void* reserved_29;
    // The id registered here is the command_id that bind_key (31) refers to when it attaches a
    // chord.
    int32_t (*register_command)(KelvaneHost* host, const char* id, const char* description, CommandCallback callback,
                                void* user);                                            // 30
    int32_t (*bind_key)(KelvaneHost* host, const char* chord, const char* command_id);  // 31
    void* reserved_32;
    // Returns an int32_t result; the callback itself also returns int32_t, as EventCallback
    // declares.
    int32_t (*subscribe_event)(KelvaneHost* host, const char* event, EventCallback callback, void* user);  // 33
    // Names the event and the user pointer but not the callback, so a subscription is identified
    // by that pair alone.
    void (*unsubscribe_event)(KelvaneHost* host, const char* event, void* user);                           // 34
    void* reserved_35;
    void* reserved_36;
    void* reserved_37;
    int32_t (*list_directory)(KelvaneHost* host, const char* dir, DirEntry* out, int32_t capacity);  // 38
    // Capacity and result are 64-bit here, in line with FileStat::size being 64-bit, so stat_file
    // (41) can report a size before a buffer is passed to read_file.
    int64_t (*read_file)(KelvaneHost* host, const char* path, char* buffer, int64_t capacity);       // 39
    int32_t (*directory_exists)(KelvaneHost* host, const char* dir);                                 // 40
    int32_t (*stat_file)(KelvaneHost* host, const char* path, FileStat* out);                        // 41
    void* reserved_42;
    void* reserved_43;
    void* reserved_44;
    void* reserved_45;
    const char* (*get_clipboard_text)(KelvaneHost* host);  // 46
    void* reserved_47;
    void (*open_url)(KelvaneHost* host, const char* url);                           // 48
    void (*log_info)(KelvaneHost* host, const char* source, const char* message);   // 49
    void (*log_warn)(KelvaneHost* host, const char* source, const char* message);   // 50
    void (*log_error)(KelvaneHost* host, const char* source, const char* message);  // 51
    void* reserved_52;
    void* reserved_53;
    void* reserved_54;
    void* reserved_55;
    // Takes a plugin_name, so reading can name any section, while set_plugin_config (57) takes no
    // name and acts on the caller's own section.
    const char* (*get_plugin_config)(KelvaneHost* host, const char* plugin_name);           // 56
    int32_t (*set_plugin_config)(KelvaneHost* host, const char* json_text, int32_t flags);  // 57
    void* reserved_58;
    void (*destroy_window)(KelvaneHost* host, int32_t window_id);                                                  // 59
    // The int32_t id returned here is the window_id taken by destroy_window (59) and by entries
    // 120 to 125. Those entries add labels, separators and sliders, set the change callback and
    // show the window.
    int32_t (*create_window)(KelvaneHost* host, const char* title, int32_t width, int32_t height, int32_t flags);  // 60
    void* reserved_61;
    void (*show_notification)(KelvaneHost* host, const char* title, const char* message, const char* level,
                              int32_t duration, int32_t flags);  // 62
    void* reserved_63;
    void* reserved_64;
    void* reserved_65;
    void* reserved_66;
    // The uint32_t id returned is what ListRow::image and destroy_image (71) take. In ListRow, 0
    // means no image.
    uint32_t (*create_image)(KelvaneHost* host, const uint8_t* rgba, int32_t width, int32_t height);  // 67
    void* reserved_68;
    void* reserved_69;
    void* reserved_70;
    void (*destroy_image)(KelvaneHost* host, uint32_t image_id);  // 71
    void* reserved_72;
    void* reserved_73;
    void* reserved_74;
    // The uint32_t stream returned here is the handle that entries 76 to 85 take, from destroy
    // through flush.
    uint32_t (*audio_stream_create)(KelvaneHost* host, int32_t kind);                                        // 75
    void (*audio_stream_destroy)(KelvaneHost* host, uint32_t stream);                                        // 76
    void (*audio_stream_start)(KelvaneHost* host, uint32_t stream);                                          // 77
    void (*audio_stream_pause)(KelvaneHost* host, uint32_t stream);                                          // 78
    void (*audio_stream_stop)(KelvaneHost* host, uint32_t stream);                                           // 79
    int32_t (*audio_stream_write)(KelvaneHost* host, uint32_t stream, const float* samples, int32_t count);  // 80
    void (*audio_stream_set_volume)(KelvaneHost* host, uint32_t stream, float volume);                       // 81
    void* reserved_82;
    double (*audio_stream_get_position)(KelvaneHost* host, uint32_t stream);  // 83
    // Ten arguments after the stream: three strings, two doubles in seconds by their names, and
    // five int32_t flags giving the playing state and what the controls may do.
    void (*audio_stream_set_metadata)(KelvaneHost* host, uint32_t stream, const char* title, const char* artist,
                                      const char* album, double duration_s, double position_s, int32_t playing,
                                      int32_t can_pause, int32_t can_seek, int32_t can_next,
                                      int32_t can_previous);                                               // 84
    void (*audio_stream_flush)(KelvaneHost* host, uint32_t stream);                                        // 85
    // Reports the output format through two out pointers and returns an int32_t status alongside
    // them.
    int32_t (*get_audio_output_format)(KelvaneHost* host, int32_t* sample_rate, int32_t* channels);        // 86
    // The uint32_t capture returned here is the handle taken by close, start, stop and read (88 to
    // 91).
    uint32_t (*audio_capture_open)(KelvaneHost* host);                                                     // 87
    void (*audio_capture_close)(KelvaneHost* host, uint32_t capture);                                      // 88
    void (*audio_capture_start)(KelvaneHost* host, uint32_t capture);                                      // 89
    void (*audio_capture_stop)(KelvaneHost* host, uint32_t capture);                                       // 90
    // The buffer capacity is uint64_t while the result is int64_t, so the result can carry a
    // signed value that a count alone could not.
    int64_t (*audio_capture_read)(KelvaneHost* host, uint32_t capture, float* buffer, uint64_t capacity);  // 91
    void* reserved_92;
    void* reserved_93;
    void* reserved_94;
    void* reserved_95;
    void* reserved_96;
    void* reserved_97;
    void* reserved_98;
    void* reserved_99;
    void* reserved_100;
    void* reserved_101;
    void* reserved_102;
    void* reserved_103;
    // Returns a uint32_t effect id, which entries 105 to 110 and 115 take. update_effect_source
    // (106) replaces one pass's source by an int32_t pass index.
    uint32_t (*create_effect)(KelvaneHost* host, const char* name, int32_t pass_count, const char* const* sources,
                              const float* pass_scales);                                                       // 104
    void (*destroy_effect)(KelvaneHost* host, uint32_t effect);                                                // 105
    int32_t (*update_effect_source)(KelvaneHost* host, uint32_t effect, int32_t pass, const char* source);     // 106
    const char* (*get_effect_error)(KelvaneHost* host, uint32_t effect);                                       // 107
    // attach takes pane and layer plus an extra reserved int32_t, whereas detach (109) names the
    // effect, pane and layer only.
    void (*attach_effect)(KelvaneHost* host, uint32_t effect, int32_t pane, int32_t layer, int32_t reserved);  // 108
    void (*detach_effect)(KelvaneHost* host, uint32_t effect, int32_t pane, int32_t layer);                    // 109
    void (*set_effect_param)(KelvaneHost* host, uint32_t effect, const char* uniform_name, float value);       // 110
    void* reserved_111;
    void* reserved_112;
    void* reserved_113;
    void* reserved_114;
    const char* (*get_effect_params)(KelvaneHost* host, uint32_t effect);  // 115
    int32_t (*get_focused_pane)(KelvaneHost* host);                        // 116
    void* reserved_117;
    // Maps a panel id from create_widget_panel to an int32_t pane id, the kind of id that
    // get_focused_pane (116) and save_state/load_state use.
    int32_t (*get_panel_pane)(KelvaneHost* host, int32_t panel_id);                                   // 118
    // Writes width and height through out pointers and returns an int32_t status.
    int32_t (*get_panel_size)(KelvaneHost* host, int32_t panel_id, int32_t* width, int32_t* height);  // 119
    void (*window_add_label)(KelvaneHost* host, int32_t window_id, const char* text);                 // 120
    void (*window_add_separator)(KelvaneHost* host, int32_t window_id);                               // 121
    // The slider's value and range are passed as floats, while changes come back to
    // WindowChangeCallback as value_text, a string.
    void (*window_add_slider)(KelvaneHost* host, int32_t window_id, const char* key, const char* label, float value,
                              float min, float max, float step);  // 122
    void* reserved_123;
    // Takes a user pointer even though WindowChangeCallback has no user parameter, so the callback
    // can tell windows apart only by its window_id and key arguments.
    void (*set_window_change_callback)(KelvaneHost* host, int32_t window_id, WindowChangeCallback callback,
                                       void* user);             // 124
    void (*show_window)(KelvaneHost* host, int32_t window_id);  // 125
    void* reserved_126;
    void* reserved_127;
    void* reserved_128;
    void* reserved_129;
    void* reserved_130;
    void* reserved_131;
    void* reserved_132;
    void* reserved_133;
    void* reserved_134;
    // PanelContextResetCallback receives neither a host nor anything but the panel id and user
    // pointer. Any host call it makes needs a host pointer reachable through user.
    void (*set_panel_context_reset_handler)(KelvaneHost* host, int32_t panel_id, PanelContextResetCallback callback,
                                            void* user);  // 135
    void* reserved_136;
    void* reserved_137;
    void* reserved_138;
    void* reserved_139;
    void* reserved_140;
    void* reserved_141;
    void* reserved_142;
    void* reserved_143;
    void* reserved_144;
    void* reserved_145;
    void* reserved_146;
    // PanelKeyCallback returns int32_t and receives the key, scancode, action and mods as separate
    // int32_t arguments along with the panel id.
    void (*set_panel_key_handler)(KelvaneHost* host, int32_t panel_id, PanelKeyCallback callback, void* user);  // 147
    void* reserved_148;
    void* reserved_149;
    void (*set_panel_focus_handler)(KelvaneHost* host, int32_t panel_id, PanelFocusCallback callback,
                                    void* user);                       // 150
    int32_t (*is_panel_focused)(KelvaneHost* host, int32_t panel_id);  // 151
    void* reserved_152;
    void* reserved_153;
    void* reserved_154;
    void* reserved_155;
    void* reserved_156;
    void* reserved_157;
    void* reserved_158;
    void* reserved_159;
    void* reserved_160;
    void* reserved_161;
    void* reserved_162;
    void* reserved_163;
    void* reserved_164;
    void* reserved_165;
    void* reserved_166;
    int32_t (*vault_set)(KelvaneHost* host, const char* ns, const char* key, const char* value);  // 167
    // out_value is a writable char**, and the string written through it is the char* type that
    // vault_free (171) takes.
    int32_t (*vault_get)(KelvaneHost* host, const char* ns, const char* key, char** out_value);   // 168
    int32_t (*vault_has)(KelvaneHost* host, const char* ns, const char* key);                     // 169
    int32_t (*vault_delete)(KelvaneHost* host, const char* ns, const char* key);                  // 170
    void (*vault_free)(KelvaneHost* host, char* value);                                           // 171
    // Returns a const char* from the host with no buffer argument.
    const char* (*vault_last_error)(KelvaneHost* host);                                           // 172
    float (*get_media_volume)(KelvaneHost* host);                                                 // 173
    void (*set_media_volume)(KelvaneHost* host, float volume);                                    // 174
    void* reserved_175;
    void* reserved_176;
    void* reserved_177;
    void* reserved_178;
    void* reserved_179;
    void* reserved_180;
    void* reserved_181;
    void* reserved_182;
    void* reserved_183;
    void* reserved_184;
    void* reserved_185;
    void* reserved_186;
    void* reserved_187;
    void* reserved_188;
    void* reserved_189;
    // Both chain and type queries write into a caller buffer of the given int32_t length and
    // return an int32_t.
    int32_t (*dsp_get_chain)(KelvaneHost* host, char* buffer, int32_t length);                                // 190
    int32_t (*dsp_get_effect_types)(KelvaneHost* host, char* buffer, int32_t length);                         // 191
    int32_t (*dsp_insert_effect)(KelvaneHost* host, const char* bus, const char* type_id, int32_t position);  // 192
    void (*dsp_remove_effect)(KelvaneHost* host, uint32_t effect_id);                                         // 193
    void (*dsp_move_effect)(KelvaneHost* host, uint32_t effect_id, int32_t new_index);                        // 194
    void (*dsp_set_enabled)(KelvaneHost* host, uint32_t effect_id, int32_t enabled);                          // 195
    void* reserved_196;
    void (*dsp_set_param)(KelvaneHost* host, uint32_t effect_id, const char* param, float value);  // 197
    // Reports four float levels for one bus through out pointers in a single call.
    void (*dsp_get_meter)(KelvaneHost* host, const char* bus, float* left, float* right, float* aux1,
                          float* aux2);  // 198
    // The int32_t panel id returned is the one taken by entries 200 to 208 and by the panel
    // handlers registered at 135, 147 and 150.
    int32_t (*create_widget_panel)(KelvaneHost* host, const char* placement, float size_fraction,
                                   const char* title);                                                       // 199
    // Attaches a widget tree built with the create_* and add_child entries as the panel's content.
    void (*set_panel_root)(KelvaneHost* host, int32_t panel_id, WidgetHandle root);                          // 200
    int32_t (*is_panel_open)(KelvaneHost* host, int32_t panel_id);                                           // 201
    void (*destroy_panel)(KelvaneHost* host, int32_t panel_id);                                              // 202
    void (*request_panel_redraw)(KelvaneHost* host, int32_t panel_id);                                       // 203
    void (*begin_panel_update)(KelvaneHost* host, int32_t panel_id);                                         // 204
    void (*end_panel_update)(KelvaneHost* host, int32_t panel_id);                                           // 205
    void (*focus_widget)(KelvaneHost* host, int32_t panel_id, WidgetHandle widget);                          // 206
    int32_t (*is_widget_focused)(KelvaneHost* host, int32_t panel_id, WidgetHandle widget);                  // 207
    void (*set_panel_drop_handler)(KelvaneHost* host, int32_t panel_id, DropCallback callback, void* user);  // 208
    // Entries 209 to 232 each return a WidgetHandle. Since 0 is never a widget, a 0 result names
    // nothing to hand to add_child or to the setters.
    WidgetHandle (*create_row)(KelvaneHost* host, float spacing);                                            // 209
    WidgetHandle (*create_column)(KelvaneHost* host, float spacing);                                         // 210
    WidgetHandle (*create_margin_box)(KelvaneHost* host, float m1, float m2, float m3, float m4);            // 211
    WidgetHandle (*create_sized_box)(KelvaneHost* host, float width, float height);                          // 212
    WidgetHandle (*create_center_box)(KelvaneHost* host);                                                    // 213
    WidgetHandle (*create_stack)(KelvaneHost* host);                                                         // 214
    WidgetHandle (*create_scroll_view)(KelvaneHost* host);                                                   // 215
    void* reserved_216;
    WidgetHandle (*create_frame)(KelvaneHost* host, float padding_x, float padding_y, int32_t style);  // 217
    void* reserved_218;
    WidgetHandle (*create_clickable_box)(KelvaneHost* host);                                              // 219
    WidgetHandle (*create_label)(KelvaneHost* host, const char* text, int32_t style);                     // 220
    WidgetHandle (*create_text_block)(KelvaneHost* host, const char* text, int32_t style, int32_t mode);  // 221
    WidgetHandle (*create_button)(KelvaneHost* host, const char* text, int32_t style);                    // 222
    WidgetHandle (*create_text_input)(KelvaneHost* host, const char* placeholder);                        // 223
    WidgetHandle (*create_text_area)(KelvaneHost* host, const char* placeholder, int32_t rows);           // 224
    void* reserved_225;
    WidgetHandle (*create_slider)(KelvaneHost* host, float min, float max, float value, float step);  // 226
    WidgetHandle (*create_checkbox)(KelvaneHost* host, const char* text, int32_t checked);            // 227
    WidgetHandle (*create_separator)(KelvaneHost* host, int32_t orientation);                         // 228
    WidgetHandle (*create_spacer)(KelvaneHost* host);                                                 // 229
    WidgetHandle (*create_canvas)(KelvaneHost* host, float width, float height);                      // 230
    WidgetHandle (*create_dropdown)(KelvaneHost* host);                                               // 231
    WidgetHandle (*create_list)(KelvaneHost* host);                                                   // 232
    // Builds the tree: both arguments are handles from the create_* entries.
    void (*add_child)(KelvaneHost* host, WidgetHandle parent, WidgetHandle child);                    // 233
    void* reserved_234;
    void* reserved_235;
    void (*clear_children)(KelvaneHost* host, WidgetHandle parent);  // 236
    void* reserved_237;
    void (*set_text)(KelvaneHost* host, WidgetHandle widget, const char* text);    // 238
    void (*set_value)(KelvaneHost* host, WidgetHandle widget, float value);        // 239
    void (*set_checked)(KelvaneHost* host, WidgetHandle widget, int32_t checked);  // 240
    void (*set_visibility)(KelvaneHost* host, WidgetHandle widget, int32_t mode);  // 241
    void* reserved_242;
    void* reserved_243;
    void* reserved_244;
    void* reserved_245;
    // Copies the widget's text into a caller buffer of the given int32_t capacity and returns an
    // int32_t.
    int32_t (*get_text)(KelvaneHost* host, WidgetHandle widget, char* buffer, int32_t capacity);                 // 246
    void (*set_click_callback)(KelvaneHost* host, WidgetHandle widget, ClickCallback callback, void* user);      // 247
    void (*set_value_callback)(KelvaneHost* host, WidgetHandle widget, ValueCallback callback, void* user);      // 248
    void (*set_toggle_callback)(KelvaneHost* host, WidgetHandle widget, ToggleCallback callback, void* user);    // 249
    void (*set_text_callback)(KelvaneHost* host, WidgetHandle widget, TextCallback callback, void* user);        // 250
    // Select and activate share SelectCallback, so one function can serve both; its middle
    // argument is the reserved 0.
    void (*set_select_callback)(KelvaneHost* host, WidgetHandle widget, SelectCallback callback, void* user);    // 251
    void (*set_activate_callback)(KelvaneHost* host, WidgetHandle widget, SelectCallback callback, void* user);  // 252
    void (*set_draw_callback)(KelvaneHost* host, WidgetHandle widget, DrawCallback callback, void* user);        // 253
    void (*set_canvas_event_callback)(KelvaneHost* host, WidgetHandle widget, CanvasEventCallback callback,
                                      void* user);  // 254
    void* reserved_255;
    void* reserved_256;
    void (*scroll_to_end)(KelvaneHost* host, WidgetHandle widget);                                       // 257
    // items points to count string pointers.
    void (*set_items)(KelvaneHost* host, WidgetHandle widget, const char* const* items, int32_t count);  // 258
    void (*set_selected_index)(KelvaneHost* host, WidgetHandle widget, int32_t index);                   // 259
    // Because the host copies row texts during the call, the strings those rows point to may be
    // temporaries that end once set_list_rows returns.
    void (*set_list_rows)(KelvaneHost* host, WidgetHandle widget, const ListRow* rows, int32_t count);   // 260
    void* reserved_261;
    void (*set_list_selection)(KelvaneHost* host, WidgetHandle widget, int32_t row);  // 262
    void (*set_list_style)(KelvaneHost* host, WidgetHandle widget, int32_t style);    // 263
    WidgetHandle (*create_split)(KelvaneHost* host, WidgetHandle first, WidgetHandle second, float min_size,
                                 float initial_size, float max_size);  // 264
    WidgetHandle (*create_header_footer_layout)(KelvaneHost* host, WidgetHandle header, float header_height,
                                                WidgetHandle body, WidgetHandle footer, float footer_height);  // 265
    // The colour travels as one packed uint32_t rather than four floats.
    void (*set_text_color)(KelvaneHost* host, WidgetHandle widget, uint32_t rgba);                             // 266
    void* reserved_267;
    // The int32_t dialog id returned is the one taken by entries 269 to 273.
    int32_t (*create_dialog)(KelvaneHost* host, const char* title, int32_t width, int32_t height,
                             int32_t flags);                                           // 268
    void (*set_dialog_root)(KelvaneHost* host, int32_t dialog_id, WidgetHandle root);  // 269
    int32_t (*is_dialog_open)(KelvaneHost* host, int32_t dialog_id);                   // 270
    void (*destroy_dialog)(KelvaneHost* host, int32_t dialog_id);                      // 271
    void (*clear_dialog)(KelvaneHost* host, int32_t dialog_id);                        // 272
    void (*show_dialog)(KelvaneHost* host, int32_t dialog_id);                         // 273
};

// The object the host hands to every entry except get_info; the first word
// points to the table, host-private data may follow.
struct KelvaneHost {
    // The pointer is to const, so a plug-in reads entries but cannot rewrite the table through it.
    // A call takes the form host->table->log_info(host, source, message), made only after checking
    // that the entry is not null.
    const KelvaneHostTable* table;
};

// The one export of every plug-in library:
//   KELVANE_PLUGIN_EXPORT const PluginDescriptor* kelvane_plugin_init();
// Everything else stays private (hidden visibility by default on ELF, no
// dllexport on Windows), so plug-ins loaded side by side cannot clash.
using KelvanePluginInitFn = const PluginDescriptor* (*)();
#if defined(_WIN32)
// extern "C" keeps the init function's name unmangled so it can be looked up by that exact name,
// and __declspec(dllexport) places it in the DLL's export table.
#define KELVANE_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
// default visibility exports this one symbol even when the library is built with hidden visibility
// for everything else.
#define KELVANE_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Every offset below assumes 8-byte pointers; on a 32-bit target the build stops here instead of
// producing a mismatched layout.
static_assert(sizeof(void*) == 8, "the interface is laid out for 64-bit targets");
// 7 entry pointers * 8 bytes = 56.
static_assert(sizeof(PluginDescriptor) == 56);
// 4 + 4 + 4 * 8 = 40, with name right after the two 32-bit fields and author three pointers later.
static_assert(sizeof(PluginInfo) == 40 && offsetof(PluginInfo, name) == 8 && offsetof(PluginInfo, author) == 32);
// 5 * 8 = 40: four pointers and the callback, with chord as the fifth word.
static_assert(sizeof(CommandSpec) == 40 && offsetof(CommandSpec, chord) == 32);
// 4 * 8 + 4 * 4 = 48: the strings, then image, flags and the two reserved words at 32, 36, 40 and
// 44.
static_assert(sizeof(ListRow) == 48 && offsetof(ListRow, image) == 32 && offsetof(ListRow, flags) == 36 &&
              offsetof(ListRow, reserved1) == 44);
// 8 + 4 + 4 = 16.
static_assert(sizeof(CanvasInfo) == 16 && offsetof(CanvasInfo, width) == 8 && offsetof(CanvasInfo, height) == 12);
// 8 + 8 + 4 + 4 = 24.
static_assert(sizeof(FileStat) == 24 && offsetof(FileStat, mtime) == 8 && offsetof(FileStat, is_dir) == 16);
// 8 + 4 + 20 = 32.
static_assert(sizeof(DirEntry) == 32 && offsetof(DirEntry, is_dir) == 8);
// 274 * 8 = 2192 bytes. A slot added or removed anywhere changes the size and fails here even if
// no named offset moved.
static_assert(sizeof(KelvaneHostTable) == kHostTableSize * sizeof(void*));
// Example: register_command sits after 30 reserved slots, at 30 * 8 = 240. Dropping one reserved
// line above it would put it at 232 and fail this check.
static_assert(offsetof(KelvaneHostTable, register_command) == 30 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, bind_key) == 31 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, subscribe_event) == 33 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, unsubscribe_event) == 34 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, list_directory) == 38 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, read_file) == 39 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, directory_exists) == 40 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, stat_file) == 41 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, get_clipboard_text) == 46 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, open_url) == 48 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, log_info) == 49 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, log_warn) == 50 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, log_error) == 51 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, get_plugin_config) == 56 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_plugin_config) == 57 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, destroy_window) == 59 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_window) == 60 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, show_notification) == 62 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_image) == 67 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, destroy_image) == 71 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, audio_stream_create) == 75 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, audio_stream_destroy) == 76 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, audio_stream_start) == 77 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, audio_stream_pause) == 78 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, audio_stream_stop) == 79 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, audio_stream_write) == 80 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, audio_stream_set_volume) == 81 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, audio_stream_get_position) == 83 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, audio_stream_set_metadata) == 84 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, audio_stream_flush) == 85 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, get_audio_output_format) == 86 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, audio_capture_open) == 87 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, audio_capture_close) == 88 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, audio_capture_start) == 89 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, audio_capture_stop) == 90 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, audio_capture_read) == 91 * sizeof(void*));
// create_effect at 104 * 8 = 832 follows the twelve reserved slots 92 to 103; the checks for 105
// to 110 confirm that the effect entries run on without a gap.
static_assert(offsetof(KelvaneHostTable, create_effect) == 104 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, destroy_effect) == 105 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, update_effect_source) == 106 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, get_effect_error) == 107 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, attach_effect) == 108 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, detach_effect) == 109 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_effect_param) == 110 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, get_effect_params) == 115 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, get_focused_pane) == 116 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, get_panel_pane) == 118 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, get_panel_size) == 119 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, window_add_label) == 120 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, window_add_separator) == 121 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, window_add_slider) == 122 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_window_change_callback) == 124 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, show_window) == 125 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_panel_context_reset_handler) == 135 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_panel_key_handler) == 147 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_panel_focus_handler) == 150 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, is_panel_focused) == 151 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, vault_set) == 167 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, vault_get) == 168 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, vault_has) == 169 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, vault_delete) == 170 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, vault_free) == 171 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, vault_last_error) == 172 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, get_media_volume) == 173 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_media_volume) == 174 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, dsp_get_chain) == 190 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, dsp_get_effect_types) == 191 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, dsp_insert_effect) == 192 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, dsp_remove_effect) == 193 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, dsp_move_effect) == 194 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, dsp_set_enabled) == 195 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, dsp_set_param) == 197 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, dsp_get_meter) == 198 * sizeof(void*));
// From 199 to 215 the panel and layout entries are contiguous, so a line inserted among them would
// fail every check after it.
static_assert(offsetof(KelvaneHostTable, create_widget_panel) == 199 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_panel_root) == 200 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, is_panel_open) == 201 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, destroy_panel) == 202 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, request_panel_redraw) == 203 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, begin_panel_update) == 204 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, end_panel_update) == 205 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, focus_widget) == 206 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, is_widget_focused) == 207 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_panel_drop_handler) == 208 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_row) == 209 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_column) == 210 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_margin_box) == 211 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_sized_box) == 212 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_center_box) == 213 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_stack) == 214 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_scroll_view) == 215 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_frame) == 217 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_clickable_box) == 219 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_label) == 220 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_text_block) == 221 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_button) == 222 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_text_input) == 223 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_text_area) == 224 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_slider) == 226 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_checkbox) == 227 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_separator) == 228 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_spacer) == 229 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_canvas) == 230 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_dropdown) == 231 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_list) == 232 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, add_child) == 233 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, clear_children) == 236 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_text) == 238 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_value) == 239 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_checked) == 240 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_visibility) == 241 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, get_text) == 246 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_click_callback) == 247 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_value_callback) == 248 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_toggle_callback) == 249 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_text_callback) == 250 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_select_callback) == 251 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_activate_callback) == 252 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_draw_callback) == 253 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_canvas_event_callback) == 254 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, scroll_to_end) == 257 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_items) == 258 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_selected_index) == 259 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_list_rows) == 260 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_list_selection) == 262 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_list_style) == 263 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_split) == 264 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_header_footer_layout) == 265 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_text_color) == 266 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, create_dialog) == 268 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, set_dialog_root) == 269 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, is_dialog_open) == 270 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, destroy_dialog) == 271 * sizeof(void*));
static_assert(offsetof(KelvaneHostTable, clear_dialog) == 272 * sizeof(void*));
// show_dialog sits in slot 273, the last one; together with the size check, this confirms that
// nothing follows it.
static_assert(offsetof(KelvaneHostTable, show_dialog) == 273 * sizeof(void*));
