// Checks a recording of what a sound server played against a disc image's audio: what is
// audible in the recording must be sectors [FROM, TO) of the image, unbroken and unchanged,
// short of at most a quarter of a second of sound at the start (a server waking up) and of
// no sound at the end. With "tail", what is heard may begin anywhere in them (a recording
// of a play that was under way), but must still run unbroken to their end.
//
//   heard_check RECORDING.raw IMAGE.bin FROM TO [tail]

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

constexpr std::size_t kSectorBytes = 2352;
constexpr std::size_t kFrameBytes = 4;
constexpr std::size_t kQuarterSecondBytes = 44100 / 4 * kFrameBytes;
constexpr std::size_t kProbeBytes = 4096;

std::string Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "heard_check: cannot read " << path << "\n";
    std::exit(2);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Silent(const std::string& bytes, std::size_t at) {
  return bytes.compare(at, kFrameBytes, std::string(kFrameBytes, '\0')) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool tail = argc == 6 && std::string(argv[5]) == "tail";
  if (argc != 5 && !tail) {
    std::cerr << "usage: heard_check RECORDING.raw IMAGE.bin FROM TO [tail]\n";
    return 2;
  }
  const std::string recording = Read(argv[1]);
  const std::string image = Read(argv[2]);
  const std::size_t from = std::stoul(argv[3]) * kSectorBytes;
  const std::size_t to = std::stoul(argv[4]) * kSectorBytes;
  if (from >= to || to > image.size()) {
    std::cerr << "heard_check: sectors outside the image\n";
    return 2;
  }
  const std::string played = image.substr(from, to - from);

  std::size_t first = 0;
  std::size_t last = recording.size() / kFrameBytes * kFrameBytes;
  while (first < last && Silent(recording, first)) first += kFrameBytes;
  while (last > first && Silent(recording, last - kFrameBytes)) last -= kFrameBytes;
  if (last - first < kProbeBytes) {
    std::cerr << "heard_check: the recording holds " << (last - first) / kFrameBytes << " audible frames\n";
    return 1;
  }
  const std::string heard = recording.substr(first, last - first);
  const std::size_t at = played.find(heard.substr(0, kProbeBytes));
  if (at == std::string::npos) {
    std::cerr << "heard_check: the start of what was heard is not in the sectors played\n";
    return 1;
  }
  // Silence at the start of the play is nothing to hear.
  std::size_t audible = 0;
  while (audible < at && Silent(played, audible)) audible += kFrameBytes;
  if (!tail && at - audible > kQuarterSecondBytes) {
    std::cerr << "heard_check: the first " << (at - audible) / kFrameBytes << " audible frames were not heard\n";
    return 1;
  }
  if (played.compare(at, heard.size(), heard) != 0) {
    std::size_t same = 0;
    while (same < heard.size() && heard[same] == played[at + same]) ++same;
    std::cerr << "heard_check: what was heard differs from the image after " << same / kFrameBytes << " frames\n";
    return 1;
  }
  const std::size_t end = at + heard.size();
  for (std::size_t byte = end; byte < played.size(); ++byte) {
    if (played[byte] != '\0') {
      std::cerr << "heard_check: the last " << (played.size() - end) / kFrameBytes << " frames were not heard\n";
      return 1;
    }
  }
  std::cout << "heard " << heard.size() / kFrameBytes << " frames of " << played.size() / kFrameBytes
            << " unchanged, from frame " << at / kFrameBytes << " to the end\n";
  return 0;
}
