// The frame Dispatcher. Edge cases, one test each:
//
// | case                                   | test                                              |
// |----------------------------------------|---------------------------------------------------|
// | no handler registered                  | NoHandlerReturnsEveryFrameAtTheNextCollection     |
// | a declining handler keeps the buffer   | ADecliningHandlerKeepsTheBufferUntilAllReturn     |
// | a handler that is not ready            | NotReadyHandlersAreNeitherOfferedNorRecorded      |
// | limit reached, with its warning        | LimitReachedReturnsTheFrameAtOnceWithTheWarning   |
// | limit 0 (before the camera set one)    | LimitZeroLendsNothing                             |
// | negative limit (broken computation)    | NegativeLimitIsRefusedNotTakenAsNoLimit           |
// | a second recording handler             | ASecondRecordingHandlerIsRefused                  |
// | collection order                       | CollectionKeepsTheOrderInWhichFramesWereQueued    |
// | a handler that throws                  | AThrowingHandlerStillGivesTheFrameBackOnce        |
// | exactly once, mixed handlers           | EveryOfferedFrameComesBackExactlyOnce             |
#include "FrameTestSupport.h"
#include "LogCapture.h"
#include "frames/Dispatcher.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using frames_test::makeFrame;
using testing_support::LogCapture;

// A thrown type outside the std::exception family, to check which exceptions the Dispatcher
// catches and which it lets through.
struct NotAStandardException {};

// A handler driven by the test on one thread: it holds what it takes until the test releases it.
class FakeHandler : public IFrameHandler {
public:
    // Take holds the frame until release(); Decline puts it straight on the finished queue and
    // returns false; Throw queues it unless returnWhenThrowing is off and then throws;
    // ThrowNonStandard always queues it and throws NotAStandardException.
    enum class Answer { Take, Decline, Throw, ThrowNonStandard };

    FakeHandler(std::string name, bool recording = false)
        : IFrameHandler(7, nullptr), name_(std::move(name)), recording_(recording) {}

    void start() override {}
    // Stopping hands back every held frame, so a handler stopped before removal leaves nothing for
    // the Dispatcher to take back.
    void stop() override { releaseAll(); }
    bool isReady() const override { return ready; }
    // Records each offered id and its loss info before answering, so tests can tell which frames a
    // handler saw and with what loss record.
    bool handleFrame(const Quorvane::CQuorvaneFrame& frame, FrameLossInfo loss) override {
        offered.push_back(frame.GetFrameId());
        losses.push_back(loss);
        switch (answer) {
        case Answer::Take:
            held_.push_back(frame);
            return true;
        case Answer::Decline:
            finished_.push_back(frame); // declined frames go straight to the finished queue
            return false;
        case Answer::Throw:
            // With returnWhenThrowing off the frame is neither held nor finished, which the
            // removal test uses to model a handler that loses frames.
            if (returnWhenThrowing) {
                finished_.push_back(frame);
            }
            throw std::runtime_error("disk on fire");
        case Answer::ThrowNonStandard:
            finished_.push_back(frame);
            throw NotAStandardException{};
        }
        return false;
    }
    // Swapping hands over and empties the finished queue in one step, so each finished frame
    // reaches the Dispatcher once per call.
    FrameQueue takeFinishedFrames() override {
        FrameQueue out;
        out.swap(finished_);
        return out;
    }
    bool isRecordingHandler() const override { return recording_; }
    // Only a recording handler exposes its progress object; the Dispatcher is expected to pass
    // that pointer through unchanged.
    RecordingProgress* getRecordingProgress() override { return recording_ ? &progress_ : nullptr; }
    std::string getName() const override { return name_; }

    // Moves the oldest held frames to the finished queue.
    void release(std::size_t count = 1) {
        for (; count > 0 && !held_.empty(); --count) {
            finished_.push_back(held_.front());
            held_.pop_front();
        }
    }
    void releaseAll() { release(held_.size()); }
    // A contract breach: hands back a frame it was never offered.
    void handBackForeign(const Quorvane::CQuorvaneFrame& frame) { finished_.push_back(frame); }
    std::size_t heldCount() const { return held_.size(); }

    // Public knobs the tests flip between dispatches to change a handler's readiness and its
    // answer.
    bool ready = true;
    Answer answer = Answer::Take;
    bool returnWhenThrowing = true;
    std::vector<uint16_t> offered;
    std::vector<FrameLossInfo> losses;

private:
    std::string name_;
    bool recording_;
    RecordingProgress progress_;
    FrameQueue held_;
    FrameQueue finished_;
};

// Frame ids in queue order, so tests can compare the order frames come back in.
std::vector<uint16_t> ids(const FrameQueue& frames) {
    std::vector<uint16_t> result;
    for (const auto& frame : frames) {
        result.push_back(frame.GetFrameId());
    }
    return result;
}

// Each call empties what the Dispatcher has gathered so far, so a second call right after returns
// only what was finished since.
std::vector<uint16_t> collectIds(Dispatcher& dispatcher) {
    return ids(dispatcher.collectReturnedFrames());
}

TEST(FrameDispatcher, NoHandlerReturnsEveryFrameAtTheNextCollection) {
    Dispatcher dispatcher(7);
    dispatcher.setFrameLimit(10);
    EXPECT_TRUE(dispatcher.dispatch(makeFrame(1, 1), {0, true}));
    EXPECT_TRUE(dispatcher.dispatch(makeFrame(2, 2), {0, true}));
    // With no handler nothing is lent and dispatch still returns true; frames wait for the next
    // collection.
    EXPECT_EQ(dispatcher.lentBufferCount(), 0u);
    EXPECT_EQ(collectIds(dispatcher), (std::vector<uint16_t>{1, 2}));
    // The second collection is empty: each frame is given back once.
    EXPECT_TRUE(collectIds(dispatcher).empty());
}

TEST(FrameDispatcher, ADecliningHandlerKeepsTheBufferUntilAllReturn) {
    LogCapture log;
    Dispatcher dispatcher(7);
    dispatcher.setFrameLimit(10);
    auto taker = std::make_shared<FakeHandler>("Taker");
    auto decliner = std::make_shared<FakeHandler>("Decliner");
    decliner->answer = FakeHandler::Answer::Decline;
    int takerCallbacks = 0;
    int declinerCallbacks = 0;
    dispatcher.addHandler(taker, [&](IFrameHandler& handler) {
        EXPECT_EQ(&handler, taker.get());
        ++takerCallbacks;
    });
    dispatcher.addHandler(decliner, [&](IFrameHandler&) { ++declinerCallbacks; });

    // One decline makes dispatch return false even though the other handler took the frame; {2,
    // true} is a loss record of 2 lost frames marked valid.
    EXPECT_FALSE(dispatcher.dispatch(makeFrame(5, 5), {2, true}));
    EXPECT_TRUE(log.hasLine("[debug] [7] Frame handler Decliner did not handle frame 5"));
    EXPECT_EQ(taker->offered, std::vector<uint16_t>{5});
    EXPECT_EQ(decliner->offered, std::vector<uint16_t>{5});
    // The loss record reaches every handler unchanged.
    EXPECT_EQ(taker->losses.at(0).lostFrames, 2u);
    EXPECT_TRUE(decliner->losses.at(0).valid);
    // The after-frame callback runs once for each handler offered the frame, the declining one
    // included.
    EXPECT_EQ(takerCallbacks, 1);
    EXPECT_EQ(declinerCallbacks, 1);

    // The decliner handed it back at once, but the taker still holds it.
    EXPECT_TRUE(collectIds(dispatcher).empty());
    // The buffer counts as lent while any handler holds it, and comes back only when the last
    // holder, the taker, releases it.
    EXPECT_EQ(dispatcher.lentBufferCount(), 1u);
    taker->release();
    EXPECT_EQ(collectIds(dispatcher), std::vector<uint16_t>{5});
    EXPECT_EQ(dispatcher.lentBufferCount(), 0u);
}

TEST(FrameDispatcher, NotReadyHandlersAreNeitherOfferedNorRecorded) {
    Dispatcher dispatcher(7);
    dispatcher.setFrameLimit(10);
    auto ready = std::make_shared<FakeHandler>("Ready");
    auto idle = std::make_shared<FakeHandler>("Idle");
    idle->ready = false;
    int idleCallbacks = 0;
    dispatcher.addHandler(ready, {});
    dispatcher.addHandler(idle, [&](IFrameHandler&) { ++idleCallbacks; });

    // Only the ready handler is offered frame 1; the idle handler's callback does not run either.
    EXPECT_TRUE(dispatcher.dispatch(makeFrame(1, 1), {0, true}));
    EXPECT_TRUE(idle->offered.empty());
    EXPECT_EQ(idleCallbacks, 0);
    ready->release();
    EXPECT_EQ(collectIds(dispatcher), std::vector<uint16_t>{1});

    // No handler ready: the frame goes back at once and the result is true.
    ready->ready = false;
    // With no handler ready the result is true, as with no handler at all, and nothing is lent.
    EXPECT_TRUE(dispatcher.dispatch(makeFrame(2, 2), {0, true}));
    EXPECT_EQ(dispatcher.lentBufferCount(), 0u);
    EXPECT_EQ(collectIds(dispatcher), std::vector<uint16_t>{2});
}

TEST(FrameDispatcher, LimitReachedReturnsTheFrameAtOnceWithTheWarning) {
    LogCapture log;
    Dispatcher dispatcher(7);
    dispatcher.setFrameLimit(3);
    auto handler = std::make_shared<FakeHandler>("Holder");
    dispatcher.addHandler(handler, {});
    // Three frames fill the limit of 3, all held by the one handler.
    for (uint16_t id = 1; id <= 3; ++id) {
        EXPECT_TRUE(dispatcher.dispatch(makeFrame(id, id), {0, true}));
    }
    EXPECT_EQ(dispatcher.lentBufferCount(), 3u);

    // The fourth frame is not offered to anyone: it is queued for return at once, dispatch returns
    // false, and the warning names the limit, the count handled and the frame id.
    EXPECT_FALSE(dispatcher.dispatch(makeFrame(4, 4), {0, true}));
    EXPECT_TRUE(
        log.hasLine("[warning] [7] Dispatcher exceeded limit of 3 frames to be handled. Currently handling "
                    "3 frames. Current frame id: 4."));
    EXPECT_EQ(handler->offered.size(), 3u);
    EXPECT_EQ(collectIds(dispatcher), std::vector<uint16_t>{4});

    // Releasing frame 1 frees a slot only once the collection takes it back; after that frame 5 is
    // lent again.
    handler->release();
    EXPECT_EQ(collectIds(dispatcher), std::vector<uint16_t>{1});
    EXPECT_TRUE(dispatcher.dispatch(makeFrame(5, 5), {0, true}));
    EXPECT_EQ(handler->offered.back(), 5);
}

TEST(FrameDispatcher, LimitZeroLendsNothing) {
    LogCapture log;
    Dispatcher dispatcher(7);
    // A new Dispatcher starts at limit 0, so every frame is refused until setFrameLimit is called.
    EXPECT_EQ(dispatcher.getFrameLimit(), 0u);
    auto handler = std::make_shared<FakeHandler>("Holder");
    dispatcher.addHandler(handler, {});
    EXPECT_FALSE(dispatcher.dispatch(makeFrame(9, 9), {0, true}));
    EXPECT_TRUE(handler->offered.empty());
    EXPECT_TRUE(
        log.hasLine("[warning] [7] Dispatcher exceeded limit of 0 frames to be handled. Currently handling "
                    "0 frames. Current frame id: 9."));
    EXPECT_EQ(collectIds(dispatcher), std::vector<uint16_t>{9});
}

TEST(FrameDispatcher, NegativeLimitIsRefusedNotTakenAsNoLimit) {
    LogCapture log;
    Dispatcher dispatcher(7);
    dispatcher.setFrameLimit(5);
    // A negative limit replaces the earlier 5 with 0 and logs an error, instead of keeping 5 or
    // being read as no limit.
    dispatcher.setFrameLimit(-1);
    EXPECT_TRUE(
        log.hasLine("[error] [7] Refusing frame limit -1. No frame is lent until a limit of 0 or more is "
                    "set."));
    EXPECT_EQ(dispatcher.getFrameLimit(), 0u);
    auto handler = std::make_shared<FakeHandler>("Holder");
    dispatcher.addHandler(handler, {});
    EXPECT_FALSE(dispatcher.dispatch(makeFrame(1, 1), {0, true}));
    EXPECT_TRUE(handler->offered.empty());
}

TEST(FrameDispatcher, ASecondRecordingHandlerIsRefused) {
    LogCapture log;
    Dispatcher dispatcher(7);
    dispatcher.setFrameLimit(10);
    EXPECT_FALSE(dispatcher.hasRecordingHandler());
    EXPECT_EQ(dispatcher.getRecordingProgress(), nullptr);

    auto first = std::make_shared<FakeHandler>("RawRecording", true);
    auto second = std::make_shared<FakeHandler>("Encoder", true);
    auto preview = std::make_shared<FakeHandler>("ImagePreview");
    // nullptr is ignored; the second recording handler is refused with an error, leaving 2
    // handlers: first and preview.
    dispatcher.addHandler(nullptr, {});
    dispatcher.addHandler(first, {});
    dispatcher.addHandler(second, {});
    EXPECT_TRUE(log.hasLine("[error] [7] Could not add frame handler. There can be at most 1 recording frame "
                            "handler"));
    dispatcher.addHandler(preview, {});
    EXPECT_EQ(dispatcher.handlerCount(), 2u);
    EXPECT_TRUE(dispatcher.hasRecordingHandler());
    // The Dispatcher's progress pointer is the accepted recording handler's own object.
    EXPECT_EQ(dispatcher.getRecordingProgress(), first->getRecordingProgress());

    dispatcher.dispatch(makeFrame(1, 1), {0, true});
    // A refused handler is never offered frames, while the non-recording one added after it is.
    EXPECT_TRUE(second->offered.empty());
    EXPECT_EQ(preview->offered.size(), 1u);
}

TEST(FrameDispatcher, AHandlerAddedTwiceKeepsItsFirstCallback) {
    Dispatcher dispatcher(7);
    dispatcher.setFrameLimit(10);
    auto handler = std::make_shared<FakeHandler>("Holder");
    int first = 0;
    int second = 0;
    dispatcher.addHandler(handler, [&](IFrameHandler&) { ++first; });
    // Adding the same handler again adds no second entry and keeps the first callback: only that
    // callback runs, once.
    dispatcher.addHandler(handler, [&](IFrameHandler&) { ++second; });
    EXPECT_EQ(dispatcher.handlerCount(), 1u);
    dispatcher.dispatch(makeFrame(1, 1), {0, true});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(handler->offered.size(), 1u);
}

TEST(FrameDispatcher, CollectionKeepsTheOrderInWhichFramesWereQueued) {
    LogCapture log;
    Dispatcher dispatcher(7);
    dispatcher.setFrameLimit(2);
    auto handler = std::make_shared<FakeHandler>("Holder");
    dispatcher.addHandler(handler, {});
    dispatcher.dispatch(makeFrame(1, 1), {0, true}); // lent
    dispatcher.dispatch(makeFrame(2, 2), {0, true}); // lent
    dispatcher.dispatch(makeFrame(3, 3), {0, true}); // limit: queued at once
    handler->release();                              // 1 comes back at the collection
    handler->ready = false;
    dispatcher.dispatch(makeFrame(4, 4), {0, true}); // nobody ready: queued at once
    // The returned frame is queued when the collection takes it, after 3 and 4.
    EXPECT_EQ(collectIds(dispatcher), (std::vector<uint16_t>{3, 4, 1}));
    handler->release(); // 2: finished, still counted as lent until the next collection
    handler->ready = true;
    dispatcher.dispatch(makeFrame(5, 5), {0, true}); // lent (2 and 5)
    dispatcher.dispatch(makeFrame(6, 6), {0, true}); // limit: queued at once
    dispatcher.dispatch(makeFrame(7, 7), {0, true}); // limit: queued at once
    handler->releaseAll();
    // 2 and 5 finish after 6 and 7 were queued by the limit, so they come last, in the order the
    // handler released them.
    EXPECT_EQ(collectIds(dispatcher), (std::vector<uint16_t>{6, 7, 2, 5}));
}

TEST(FrameDispatcher, AThrowingHandlerStillGivesTheFrameBackOnce) {
    LogCapture log;
    Dispatcher dispatcher(7);
    dispatcher.setFrameLimit(10);
    auto thrower = std::make_shared<FakeHandler>("Thrower");
    thrower->answer = FakeHandler::Answer::Throw;
    auto taker = std::make_shared<FakeHandler>("Taker");
    int throwerCallbacks = 0;
    dispatcher.addHandler(thrower, [&](IFrameHandler&) { ++throwerCallbacks; });
    dispatcher.addHandler(taker, {});

    // A standard exception counts as not handling the frame: dispatch returns false, both the
    // error and the debug line are logged, and the thrower's callback still runs.
    EXPECT_FALSE(dispatcher.dispatch(makeFrame(3, 3), {0, true}));
    EXPECT_TRUE(log.hasLine("[error] [7] Failed to handle frame id 3. disk on fire"));
    EXPECT_TRUE(log.hasLine("[debug] [7] Frame handler Thrower did not handle frame 3"));
    EXPECT_EQ(throwerCallbacks, 1);
    EXPECT_EQ(taker->offered, std::vector<uint16_t>{3}); // the others still get it
    EXPECT_TRUE(collectIds(dispatcher).empty());         // the taker still holds it
    taker->release();
    EXPECT_EQ(collectIds(dispatcher), std::vector<uint16_t>{3});

    // An exception outside the standard family is not caught, but the buffer stays tracked and still comes
    // back once, when its holders return it.
    thrower->answer = FakeHandler::Answer::ThrowNonStandard;
    EXPECT_THROW(dispatcher.dispatch(makeFrame(4, 4), {0, true}), NotAStandardException);
    EXPECT_EQ(dispatcher.lentBufferCount(), 1u) << "recorded before the exception left the Dispatcher";
    // The thrower had queued frame 4 before throwing and the taker never held it, so the first
    // collection returns it and the lent count drops to 0.
    EXPECT_EQ(collectIds(dispatcher), std::vector<uint16_t>{4});
    EXPECT_EQ(dispatcher.lentBufferCount(), 0u);
}

TEST(FrameDispatcher, AHandlerThatNeverHandsBackIsTakenBackWhenRemoved) {
    LogCapture log;
    Dispatcher dispatcher(7);
    dispatcher.setFrameLimit(10);
    auto breaker = std::make_shared<FakeHandler>("Breaker");
    breaker->answer = FakeHandler::Answer::Throw;
    breaker->returnWhenThrowing = false; // breaches the contract: the frame is neither held nor finished
    auto taker = std::make_shared<FakeHandler>("Taker");
    dispatcher.addHandler(breaker, {});
    dispatcher.addHandler(taker, {});
    // Both handlers get frames 1 and 2; the breaker loses them, so the Dispatcher still counts it
    // as a holder of both.
    dispatcher.dispatch(makeFrame(1, 1), {0, true});
    dispatcher.dispatch(makeFrame(2, 2), {0, true});
    taker->release(); // frame 1: the breaker still counts as a holder
    EXPECT_TRUE(collectIds(dispatcher).empty());

    // Removal takes back whatever the removed handler is still counted as holding, here 2 frames,
    // and warns; a frame returns only when no holder is left.
    dispatcher.removeHandler(breaker);
    EXPECT_TRUE(
        log.hasLine("[warning] [7] Frame handler Breaker was removed still holding 2 frames. They are taken "
                    "back from it."));
    EXPECT_EQ(collectIds(dispatcher), std::vector<uint16_t>{1}); // frame 2 is still the taker's
    taker->release();
    EXPECT_EQ(collectIds(dispatcher), std::vector<uint16_t>{2});
    // Only the taker is still registered after the removal.
    EXPECT_EQ(dispatcher.handlerCount(), 1u);
}

TEST(FrameDispatcher, RemovingAStoppedHandlerTakesItsLastFrames) {
    Dispatcher dispatcher(7);
    dispatcher.setFrameLimit(10);
    auto handler = std::make_shared<FakeHandler>("Holder");
    // The weak pointer shows whether anything still owns the handler once the test drops its own
    // reference.
    std::weak_ptr<FakeHandler> watch = handler;
    dispatcher.addHandler(handler, {});
    dispatcher.dispatch(makeFrame(1, 1), {0, true});
    dispatcher.dispatch(makeFrame(2, 2), {0, true});
    // Stopping first moves both held frames to the finished queue; removal then takes them, so
    // nothing counts as lent even before the collection.
    handler->stop();
    dispatcher.removeHandler(handler);
    // Removing nullptr changes nothing.
    dispatcher.removeHandler(nullptr);
    EXPECT_EQ(dispatcher.handlerCount(), 0u);
    EXPECT_EQ(dispatcher.lentBufferCount(), 0u);
    EXPECT_EQ(collectIds(dispatcher), (std::vector<uint16_t>{1, 2}));
    handler.reset();
    EXPECT_TRUE(watch.expired())
        << "the Dispatcher keeps no reference to a removed handler that holds nothing";
}

TEST(FrameDispatcher, AHolderListKeepsARemovedHandlerAliveUntilItsFramesAreBack) {
    Dispatcher dispatcher(7);
    dispatcher.setFrameLimit(10);
    auto handler = std::make_shared<FakeHandler>("Holder");
    std::weak_ptr<FakeHandler> watch = handler;
    dispatcher.addHandler(handler, {});
    // Frame 1 is held when the test drops its reference, so the Dispatcher's records of the
    // handler keep it alive.
    dispatcher.dispatch(makeFrame(1, 1), {0, true});
    // Registered and holding: the caller's reference is not the only one.
    handler.reset();
    EXPECT_FALSE(watch.expired());
}

TEST(FrameDispatcher, AFrameNotLentOutIsIgnoredWithAnError) {
    LogCapture log;
    Dispatcher dispatcher(7);
    dispatcher.setFrameLimit(10);
    auto handler = std::make_shared<FakeHandler>("Liar");
    dispatcher.addHandler(handler, {});
    dispatcher.dispatch(makeFrame(1, 1), {0, true});
    // Frame 99 was never dispatched: it is logged as an error and dropped, while the real frame 1
    // still comes back.
    handler->handBackForeign(makeFrame(99, 99));
    handler->release();
    EXPECT_EQ(collectIds(dispatcher), std::vector<uint16_t>{1});
    EXPECT_TRUE(log.hasLine("[error] [7] Frame handler Liar handed back frame id 99, which is not lent out. "
                            "Ignoring it."));
    // Handing the same frame back twice is the same breach; the camera gets the buffer once.
    dispatcher.dispatch(makeFrame(2, 2), {0, true});
    handler->release();
    handler->handBackForeign(makeFrame(2, 2));
    EXPECT_EQ(collectIds(dispatcher), std::vector<uint16_t>{2});
}

TEST(FrameDispatcher, AThrowingCallbackIsLoggedAndTheFrameStaysLent) {
    LogCapture log;
    Dispatcher dispatcher(7);
    dispatcher.setFrameLimit(10);
    auto handler = std::make_shared<FakeHandler>("RawRecording", true);
    // The callback throws after the handler took the frame; dispatch still returns true, the error
    // is logged with the handler's name and frame id, and the frame stays lent until released.
    dispatcher.addHandler(handler, [](IFrameHandler&) { throw std::runtime_error("status record gone"); });
    EXPECT_TRUE(dispatcher.dispatch(makeFrame(1, 1), {0, true}));
    EXPECT_TRUE(
        log.hasLine("[error] [7] After-frame callback of frame handler RawRecording failed for frame id 1. "
                    "status record gone"));
    handler->release();
    EXPECT_EQ(collectIds(dispatcher), std::vector<uint16_t>{1});
}

// Random mixes of handlers that take, decline, throw, are not ready, and hand frames back at random times,
// with a small limit: at the end every dispatched frame has come back exactly once.
TEST(FrameDispatcher, EveryOfferedFrameComesBackExactlyOnce) {
    LogCapture log; // keeps the expected error lines out of the test output
    // A fixed seed makes every round, and any failure, reproducible.
    std::mt19937 random(20240611);
    for (int round = 0; round < 50; ++round) {
        Dispatcher dispatcher(7);
        // Limits from 1 to 6 and 0 to 3 handlers per round; zero handlers covers the path where
        // nobody is offered anything.
        dispatcher.setFrameLimit(1 + static_cast<int32_t>(random() % 6));
        std::vector<std::shared_ptr<FakeHandler>> handlers;
        const int handlerCount = static_cast<int>(random() % 4);
        for (int h = 0; h < handlerCount; ++h) {
            auto handler = std::make_shared<FakeHandler>("H" + std::to_string(h));
            handlers.push_back(handler);
            dispatcher.addHandler(handler, {});
        }
        std::map<uint16_t, int> returned;
        auto collect = [&] {
            for (const auto id : collectIds(dispatcher)) {
                ++returned[id];
            }
        };
        // Buffers go back to the "SDK" only when returned; a frame id names its buffer.
        std::vector<std::size_t> freeBuffers;
        // 16 buffers: a frame is dispatched only while one is free, so a buffer the Dispatcher
        // never hands back would starve the loop.
        for (std::size_t b = 0; b < 16; ++b) {
            freeBuffers.push_back(b);
        }
        std::map<uint16_t, std::size_t> bufferOf;
        uint16_t nextId = 1;
        for (int turn = 0; turn < 300; ++turn) {
            for (auto& handler : handlers) {
                handler->ready = random() % 5 != 0;
                // random() % 3 picks Take, Decline or Throw by enum order; ThrowNonStandard is
                // never chosen, since its exception leaves dispatch.
                handler->answer = static_cast<FakeHandler::Answer>(random() % 3); // take, decline, throw
                // Releases 0 to 2 of the oldest held frames of each handler per turn.
                handler->release(random() % 3);
            }
            // Comparing with the counts from before this collection finds the frames returned now,
            // whose buffers go back on the free list.
            const auto before = returned;
            collect();
            for (const auto& [id, count] : returned) {
                // A second return of the same id also changes its count and would push its buffer
                // again; the final check reports it as a count above 1.
                if (before.count(id) == 0 || before.at(id) != count) {
                    freeBuffers.push_back(bufferOf.at(id));
                }
            }
            if (!freeBuffers.empty()) {
                const std::size_t buffer = freeBuffers.back();
                freeBuffers.pop_back();
                bufferOf[nextId] = buffer;
                dispatcher.dispatch(makeFrame(nextId, buffer), {0, true});
                ++nextId;
            }
        }
        // Stopping and then removing every handler hands back all held frames, so the final
        // collection must leave nothing lent.
        for (auto& handler : handlers) {
            handler->stop();
            dispatcher.removeHandler(handler);
        }
        collect();
        EXPECT_EQ(dispatcher.lentBufferCount(), 0u);
        // Every dispatched id, 1 through nextId - 1, must have come back, and each exactly once.
        ASSERT_EQ(returned.size(), static_cast<std::size_t>(nextId - 1)) << "round " << round;
        for (const auto& [id, count] : returned) {
            EXPECT_EQ(count, 1) << "frame " << id << " in round " << round;
        }
    }
}

} // namespace
