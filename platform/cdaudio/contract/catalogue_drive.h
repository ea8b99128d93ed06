#pragma once
// What every drive that holds its disc as a DiscLayout answers alike: whether it is ready,
// and the catalogue. A drive says only what state its disc is in and where its layout is.

#include "platform/cdaudio/contract/disc_layout.h"
#include "platform/cdaudio/contract/drive.h"

namespace cdaudio {

class CatalogueDrive : public Drive {
 public:
  Result IsReady(bool& ready) final;
  Result TrackCount(int& count) final;
  Result Track(int number, TrackInfo& info) final;
  Result LeadOut(Frames& address) final;

 protected:
  // Ok when the disc can be read, else why not (NoDrive, NoDisc, NotReady).
  virtual Result DiscState() = 0;
  // The disc's layout; asked for only after DiscState() said Ok.
  virtual const DiscLayout& Layout() const = 0;
};

}  // namespace cdaudio
