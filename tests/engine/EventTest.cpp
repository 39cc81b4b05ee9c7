/*
 * Drives an Event through its delegates and compares what the listeners wrote to one shared log.
 * Listeners come as bound methods, a free function and keyed lambdas, and they write their name
 * and the raised value, so the log shows both who ran and in what order. Removal works by building
 * an equal delegate again, which makes the identity of a delegate the main thing under test. The
 * last test changes the listener list while a raise is running.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Delegate.h"

namespace {

using ::testing::ElementsAre;
using Listener = engine::Delegate<void(int)>;

// FreeHear has no object to hold a log, so it writes through this pointer, which is set only while
// an Events fixture lives.
std::vector<std::string>* g_heard = nullptr;

struct Ear {
  std::string name;
  std::vector<std::string>* heard;
  void Hear(int v) { heard->push_back(name + std::to_string(v)); }
  void Echo(int v) { heard->push_back(name + "echo" + std::to_string(v)); }
};

void FreeHear(int v) { g_heard->push_back("free" + std::to_string(v)); }

class Events : public ::testing::Test {
 protected:
  Events() { g_heard = &heard; }
  ~Events() override { g_heard = nullptr; }
  std::vector<std::string> heard;
  engine::Event<int> event;
};

TEST_F(Events, ListenersRunInTheOrderAdded) {
  Ear a{"a", &heard}, b{"b", &heard};
  event.Add(Listener::Bind<&Ear::Hear>(&b));
  event.Add(Listener::Function(&FreeHear));
  event.Add(Listener::Bind<&Ear::Hear>(&a));
  // The key stands for the lambda in a later Remove, since a lambda can't be named a second time.
  event.Add(Listener::Keyed(&a, [this](int v) { heard.push_back("keyed" + std::to_string(v)); }));
  event.Raise(1);
  EXPECT_THAT(heard, ElementsAre("b1", "free1", "a1", "keyed1"));
}

TEST_F(Events, NamingTheSameListenerAgainRemovesIt) {
  Ear a{"a", &heard}, b{"b", &heard};
  event.Add(Listener::Bind<&Ear::Hear>(&a));
  event.Add(Listener::Bind<&Ear::Echo>(&a));
  event.Add(Listener::Bind<&Ear::Hear>(&b));
  event.Add(Listener::Function(&FreeHear));
  const int key = 0;
  event.Add(Listener::Keyed(&key, [this](int) { heard.push_back("keyed"); }));

  // Another object's method, another method of the object, another key: none of them match.
  event.Remove(Listener::Bind<&Ear::Hear>(&b));
  event.Remove(Listener::Function(&FreeHear));
  // The match goes by key alone, so the callable can be null here.
  event.Remove(Listener::Keyed(&key, nullptr));
  event.Raise(2);
  EXPECT_THAT(heard, ElementsAre("a2", "aecho2"));
  EXPECT_EQ(event.Count(), 2u);

  event.Remove(Listener::Bind<&Ear::Hear>(&a));
  // The address of a was used as a bound object, never as a key, so nothing matches.
  event.Remove(Listener::Keyed(&a, nullptr));  // not added: a no-op
  heard.clear();
  event.Raise(3);
  EXPECT_THAT(heard, ElementsAre("aecho3"));
}

TEST_F(Events, AddingTwiceCallsTwiceAndRemovingTakesTheLastOccurrence) {
  Ear a{"a", &heard};
  event.Add(Listener::Bind<&Ear::Hear>(&a));
  event.Add(Listener::Function(&FreeHear));
  event.Add(Listener::Bind<&Ear::Hear>(&a));
  // The list is a, free, a. Taking the last leaves a, free; taking the first would log free4
  // before a4.
  event.Remove(Listener::Bind<&Ear::Hear>(&a));
  event.Raise(4);
  EXPECT_THAT(heard, ElementsAre("a4", "free4"));
}

/// Takes itself off the event the first time it hears it.
struct Once {
  engine::Event<int>* event;
  std::vector<std::string>* heard;
  void Hear(int v) {
    heard->push_back("once" + std::to_string(v));
    // Runs in the middle of Raise, so the raise in progress has to survive its own list shrinking.
    event->Remove(Listener::Bind<&Once::Hear>(this));
  }
};

TEST_F(Events, RaiseCallsTheListenersAsTheyWereWhenItBegan) {
  Once once{&event, &heard};
  Ear late{"late", &heard};
  event.Add(Listener::Bind<&Once::Hear>(&once));
  // Adds one more late listener on each raise, so the second raise hears the one added by the
  // first and not the one it adds itself.
  event.Add(Listener::Keyed(&late, [&](int) { event.Add(Listener::Bind<&Ear::Hear>(&late)); }));
  event.Add(Listener::Function(&FreeHear));

  event.Raise(1);
  EXPECT_THAT(heard, ElementsAre("once1", "free1")) << "removed and added listeners change the next raise only";
  heard.clear();
  event.Raise(2);
  EXPECT_THAT(heard, ElementsAre("free2", "late2"));
}

}  // namespace
