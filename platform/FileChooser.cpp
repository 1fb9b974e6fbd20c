// platform/FileChooser.cpp: scripted answers for the choosers.
#include "platform/FileChooser.h"

#include <deque>
#include <mutex>

#include "platform/Errors.h"

namespace kvplat {

namespace {
// The shared script and record; ShowChooser takes answers from the front of the queue, and
// requests keeps growing until TestResetChoosers clears it.
struct ChooserState {
    std::mutex mutex;  // guards both lists
    std::deque<std::string> answers;
    std::vector<ChooserRequest> requests;
};
ChooserState& C() {
    static ChooserState* state = new ChooserState;  // never destroyed: usable at exit
    return *state;
}
}  // namespace

bool ShowChooser(const ChooserRequest& request, std::string& chosen) {
    std::string answer;
    {
        std::lock_guard<std::mutex> lock(C().mutex);
        // The request is recorded before an answer is looked for, so a chooser that ends up
        // cancelled still shows in TestChooserRequests.
        C().requests.push_back(request);
        if (!C().answers.empty()) {
            answer = std::move(C().answers.front());
            C().answers.pop_front();
        }
    }
    // An empty queue and a queued empty text both leave answer empty, so both cancel, and chosen
    // keeps its old value.
    if (answer.empty()) {
        SetLastError(kErrCancelled);
        return false;
    }
    chosen = std::move(answer);
    return true;
}

void TestScriptChooserAnswer(const std::string& path) {
    std::lock_guard<std::mutex> lock(C().mutex);
    C().answers.push_back(path);
}

std::vector<ChooserRequest> TestChooserRequests() {
    std::lock_guard<std::mutex> lock(C().mutex);
    // Returns a copy made under the lock.
    return C().requests;
}

void TestResetChoosers() {
    std::lock_guard<std::mutex> lock(C().mutex);
    C().answers.clear();
    C().requests.clear();
}

}  // namespace kvplat
