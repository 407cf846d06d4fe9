/*
 * Builds the Murmel side panel and writes view models into it. The constructor builds the widgets
 * only when the host panel was created. build assembles a header, a conversation rail and a
 * message area; it joins rail and area with a resizable split and puts the composer below them as
 * a footer. It then registers the drop and context-reset callbacks. show writes a ChatPanelView
 * into the kept widget handles and keeps a pending scroll-to-end or focus request until the
 * message list or the composer reports that it could carry it out.
 */
#include "murmel/panel/chat_panel.h"

#include "plugin_support/panel/widget_styles.h"

namespace kelvane::plugin::murmel {
namespace {

constexpr PanelPlacement kPlacement = {"right", 0.38f, "Murmel"};
constexpr float kHeaderHeight = 44.0f;
constexpr float kFooterHeight = 118.0f;
constexpr float kRowSpacing = 8.0f;
constexpr float kMessageSpacing = 10.0f;
constexpr float kRailMin = 180.0f;
constexpr float kRailInitial = 220.0f;
constexpr float kRailMax = 320.0f;
constexpr int32_t kRailListStyle = 1;

}  // namespace

// Both image-card actions capture this: opening goes to actions_, and drawing goes to renderer_.
ChatPanel::ChatPanel(const Logger& log, ChatPanelActions actions, ImageRenderer& renderer)
    : actions_(std::move(actions)),
      renderer_(renderer),
      messages_(log, panel_,
                ImageCardActions{[this](uint64_t blob_id) { actions_.open_attachment(blob_id); },
                                 [this](const ImageCardView& card, const CanvasInfo& canvas) {
                                     // The preview is drawn from the origin over the card's whole
                                     // canvas, with its size given both as floats and as integer
                                     // pixels.
                                     renderer_.draw_image(card.preview_blob_id, card.preview_path, 0.0f, 0.0f,
                                                          static_cast<float>(canvas.width),
                                                          static_cast<float>(canvas.height), canvas.width,
                                                          canvas.height);
                                 }}),
      panel_(log, kPlacement),
      composer_(panel_, actions_.composer) {
    // Without a created panel no widgets exist, and show returns at once through created().
    if (panel_.created()) build();
}

void ChatPanel::build() {
    const HostApi& host = panel_.host();
    PanelUpdate batch = panel_.update();
    const WidgetHandle header = build_header();
    const WidgetHandle rail = build_rail();
    const WidgetHandle area = build_message_area();
    // The rail starts 220 wide and can be dragged between 180 and 320; the message area takes the
    // rest.
    const WidgetHandle split = host.create_split(rail, area, kRailMin, kRailInitial, kRailMax);
    const WidgetHandle footer = composer_.build();
    // The header is 44 high and the footer 118; the split between them takes the remaining height.
    panel_.set_root(host.create_header_footer_layout(header, kHeaderHeight, split, footer, kFooterHeight));
    CallbackTable& callbacks = panel_.callbacks();
    // Paths dropped on the panel are passed on as one span of C strings.
    callbacks.on_drop(panel_.id(), [this](std::span<const char* const> paths) { actions_.files_dropped(paths); });
    // The image cards' GL objects go with a lost context; a host that says so
    // has them made again at the next draw (one that does not is caught there).
    callbacks.on_context_reset(panel_.id(), [this] { renderer_.context_lost(); });
}

WidgetHandle ChatPanel::build_header() {
    const HostApi& host = panel_.host();
    const WidgetHandle header = host.create_row(kRowSpacing);
    const WidgetHandle title = host.create_label("Murmel", styles::kLabelTitle);
    const WidgetHandle spacer = host.create_spacer();
    // The handle is kept because show_header writes this label later; the same holds for summary_,
    // title_, conversation_status_ and typing_line_.
    status_line_ = host.create_label("", styles::kLabelMuted);
    const WidgetHandle edit = host.create_button("Edit", styles::kButtonSmall);
    panel_.callbacks().on_click(edit, [this] { actions_.edit_username(); });
    for (WidgetHandle w : {title, spacer, status_line_, edit}) host.add_child(header, w);
    return header;
}

WidgetHandle ChatPanel::build_rail() {
    const HostApi& host = panel_.host();
    const WidgetHandle rail = host.create_column(kRowSpacing);
    const WidgetHandle rail_title = host.create_label("Conversations", styles::kLabelMuted);
    summary_ = host.create_label("", styles::kLabelMuted);
    conversation_list_ = host.create_list();
    host.set_list_style(conversation_list_, kRailListStyle);
    // The clicked row is first recorded with the writer as the shown selection, then reported by
    // its index to conversation_chosen.
    panel_.callbacks().on_select(conversation_list_, [this](int32_t row) {
        panel_.writer().shows_list_selection(conversation_list_, row);
        actions_.conversation_chosen(row);
    });
    for (WidgetHandle w : {rail_title, summary_, conversation_list_}) host.add_child(rail, w);
    return rail;
}

WidgetHandle ChatPanel::build_message_area() {
    const HostApi& host = panel_.host();
    const WidgetHandle area = host.create_column(kRowSpacing);
    title_ = host.create_label(kNoConversation, styles::kLabelTitle);
    conversation_status_ = host.create_label("", styles::kLabelMuted);
    const WidgetHandle scroll = host.create_scroll_view();
    const WidgetHandle column = host.create_column(kMessageSpacing);
    host.add_child(scroll, column);
    // messages_ gets both the scroll view and the column inside it; scroll_to_end later acts
    // through these handles.
    messages_.place(scroll, column);
    typing_line_ = host.create_label("", styles::kLabelMuted);
    for (WidgetHandle w : {title_, conversation_status_, scroll, typing_line_}) host.add_child(area, w);
    WidgetWriter& writer = panel_.writer();
    // The writer is told the texts the labels were made with, the title and four empty ones, so
    // its record matches the widgets from the start.
    writer.shows_text(title_, kNoConversation);
    for (WidgetHandle empty : {status_line_, summary_, conversation_status_, typing_line_})
        writer.shows_text(empty, "");
    return area;
}

void ChatPanel::show(const ChatPanelView& view) {
    if (!created()) return;
    show_header(view.header);
    show_conversations(view.conversations);
    // A requested scroll happens only when messages_.show returns true; otherwise scroll_asked_
    // stays set and is tried again at the next show.
    if (messages_.show(view.messages) && scroll_asked_) {
        messages_.scroll_to_end();
        scroll_asked_ = false;
    }
    composer_.show(view.draft);
    // A focus request stays pending until composer_.focus() succeeds.
    if (focus_asked_ && composer_.focus()) focus_asked_ = false;
}

void ChatPanel::show_header(const ChatHeaderView& header) {
    WidgetWriter& writer = panel_.writer();
    writer.text(status_line_, header.status_line);
    writer.text(title_, header.title);
    writer.text(conversation_status_, header.conversation_status);
    writer.text(summary_, header.summary);
    writer.text(typing_line_, header.typing_line);
}

void ChatPanel::show_conversations(const ConversationRowsView& conversations) {
    WidgetWriter& writer = panel_.writer();
    // The rows are written before the selection, so a selected index refers to the new rows.
    writer.list_rows(conversation_list_, conversations.rows);
    // With no row of the selected conversation the list keeps its selection.
    if (conversations.selected_row >= 0) writer.list_selection(conversation_list_, conversations.selected_row);
}

}  // namespace kelvane::plugin::murmel
