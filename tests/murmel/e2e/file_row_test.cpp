// Bob's row of his conversation with alice names the file she sent him last,
// also once she left and after he cleared the view, which then says that the
// history is kept: neither says "No messages yet" of a conversation that
// holds a file.
#include <gmock/gmock.h>

#include <string>

#include "murmel/e2e/e2e_fixture.h"

namespace murmel_e2e {
namespace {

using testing::HasSubstr;
using testing::Not;

TEST_F(TwoHosts, TheRowOfAConversationWhoseNewestMessageIsAFileNamesIt) {
    start_chatting();
    if (HasFatalFailure()) return;
    DevhostPeer& a = *alice_;
    DevhostPeer& b = *bob_;
    const std::string note = dir_.write("note.txt", "minutes of the meeting");
    ASSERT_TRUE(a.ok("drop 0 " + quoted(note))) << a.transcript();
    ASSERT_TRUE(b.wait_log("Received: note.txt")) << b.transcript();
    const std::string row = "\"alice\" | meta \"note.txt\"";
    ASSERT_TRUE(b.wait(row)) << b.transcript();

    // Alice leaves: the row still names what the conversation holds.
    stop(alice_);
    ASSERT_TRUE(b.wait("\"Offline\" style=3")) << b.transcript();
    EXPECT_THAT(b.tree(), HasSubstr(row));
    ASSERT_TRUE(b.ok("run murmel.clear_history")) << b.transcript();
    ASSERT_TRUE(b.wait("Cleared from view; the history is kept.")) << b.transcript();
    const std::string cleared = b.tree();
    EXPECT_THAT(cleared, HasSubstr(row));
    EXPECT_THAT(cleared, Not(HasSubstr("No messages yet")));
    stop(bob_);
}

}  // namespace
}  // namespace murmel_e2e
