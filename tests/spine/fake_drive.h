/*
 * Gives tests a complete drive that opens and closes but fails every other request, leaving the
 * caller's output arguments untouched. A derived drive overrides only the answers its test is
 * about, and has to fill the output argument itself before it returns Ok.
 */
#pragma once
// A drive that refuses everything; tests override the few answers they need.

#include "platform/cdaudio/contract/drive.h"

class RefusingDrive : public cdaudio::Drive {
 public:
  using Result = cdaudio::Result;
  // Opening succeeds, so the failures show up in the later queries and not at the open.
  Result Open() override { return Result::Ok; }
  void Close() override {}
  Result GetMode(cdaudio::Mode&) override { return Result::NoDisc; }
  Result IsReady(bool&) override { return Result::NoDisc; }
  Result TrackCount(int&) override { return Result::NoDisc; }
  Result Track(int, cdaudio::TrackInfo&) override { return Result::NoDisc; }
  Result LeadOut(cdaudio::Frames&) override { return Result::NoDisc; }
  Result CurrentPlace(cdaudio::Place&) override { return Result::NoDisc; }
  Result Play(cdaudio::Frames, cdaudio::Frames) override { return Result::NoDisc; }
  Result PlayEnd(cdaudio::Frames&) override { return Result::Unsupported; }
  Result Seek(cdaudio::Frames) override { return Result::NoDisc; }
  Result Stop() override { return Result::NoDisc; }
  Result Pause() override { return Result::NoDisc; }
  Result OpenDoor() override { return Result::NoDisc; }
  Result CloseDoor() override { return Result::NoDisc; }
};
