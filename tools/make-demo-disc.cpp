// Writes a small audio-CD image, OUT_DIR/demo.cue and demo.bin: four short pieces of
// synthesised music and a data track, so the player can be heard without a CD drive.
//   make-demo-disc OUT_DIR

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "tools/disc_image_writer.h"

namespace {

using cdaudio::Frames;
using cdaudio::kFramesPerSecond;

constexpr int kRate = 44100;
// Four bytes hold one stereo pair of 16-bit samples, so this counts pairs in a sector. A buffer of
// single samples needs twice as many.
constexpr int kSamplesPerFrame = disc_image::kSectorBytes / 4;
constexpr double kTwoPi = 2 * std::numbers::pi;

// Both channels start silent and have the same length, which Note relies on: it checks its bounds
// against the left one only.
struct Stereo {
  std::vector<float> left, right;
  explicit Stereo(double seconds)
      : left(static_cast<std::size_t>(seconds * kRate)), right(static_cast<std::size_t>(seconds * kRate)) {}
  double Seconds() const { return static_cast<double>(left.size()) / kRate; }
};

// Equal temperament around A, note 69, at 440 Hz. Twelve notes up double the frequency; note 60
// gives about 261.6 Hz.
double Hz(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

enum class Voice { Pluck, Pad, Bell, Bass };

// One note: a few harmonics under an envelope shaped for its voice; `pan` from -1 to 1.
void Note(Stereo& out, double start, double length, int midiNote, double gain, Voice voice, double pan = 0) {
  const double freq = Hz(midiNote);
  const auto first = static_cast<std::size_t>(start * kRate);
  // A note sounds for this long past its length. Pad and Bass fade to zero over it, while Pluck
  // and Bell just go on decaying.
  const double tail = voice == Voice::Pad ? 0.6 : 0.3;
  const auto count = static_cast<std::size_t>((length + tail) * kRate);
  // The squares of the two gains add up to gain squared, so a note keeps its power wherever it is
  // panned. A pan of 0.4 gives 0.548 left and 0.837 right; beyond -1 or 1 a root would be taken of
  // a negative number.
  const double leftGain = gain * std::sqrt((1 - pan) / 2);
  const double rightGain = gain * std::sqrt((1 + pan) / 2);
  // A note that runs past the end of the buffer is cut there, so each piece reserves extra time
  // for its last tails.
  for (std::size_t i = 0; i < count && first + i < out.left.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    double envelope = 0;
    double value = 0;
    const double phase = kTwoPi * freq * t;
    switch (voice) {
      case Voice::Pluck:
        // The 5 ms rise avoids the click of a sudden start. The second harmonic decays faster than
        // the rest, so the tone dulls as it fades.
        envelope = std::min(1.0, t / 0.005) * std::exp(-t * 4.5);
        value = std::sin(phase) + 0.35 * std::sin(2 * phase) * std::exp(-t * 6) + 0.12 * std::sin(3 * phase);
        break;
      case Voice::Pad: {
        const double attack = std::min(1.0, t / 0.4);
        const double release = t > length ? std::max(0.0, 1 - (t - length) / tail) : 1.0;
        envelope = attack * release * (1 + 0.15 * std::sin(kTwoPi * 4.5 * t));
        // The second sine is 0.3% sharp and drifts against the first, which gives a slow beating.
        value = std::sin(phase) + 0.5 * std::sin(phase * 1.003) + 0.25 * std::sin(2 * phase);
        break;
      }
      case Voice::Bell:
        envelope = std::min(1.0, t / 0.002) * std::exp(-t * 2.2);
        // Frequency modulation at 3.5 times the note's pitch gives the inharmonic partials of a
        // bell. Its depth decays too, so the sound ends close to a plain sine.
        value = std::sin(phase + 1.8 * std::exp(-t * 3) * std::sin(3.5 * phase));
        break;
      case Voice::Bass:
        envelope =
            std::min(1.0, t / 0.01) * std::exp(-t * 2.5) * (t > length ? std::max(0.0, 1 - (t - length) / tail) : 1);
        value = std::sin(phase) + 0.3 * std::sin(2 * phase);
        break;
    }
    // Notes are added to what is there, so chords and tails overlap freely. The sum may pass 1.0;
    // ToPcm brings it back into range.
    out.left[first + i] += static_cast<float>(value * envelope * leftGain);
    out.right[first + i] += static_cast<float>(value * envelope * rightGain);
  }
}

// Chords as MIDI notes of their root position.
using Chord = std::vector<int>;

// An arpeggio over C - Am - F - G, with a bass under it.
Stereo Arpeggios() {
  const std::vector<Chord> chords = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  const double beat = 60.0 / 112;
  // Eight bars of four beats are 32 beats, about 17.1 s at 112 a minute, and 1.5 s for the tails.
  Stereo out(16 * beat * 2 + 1.5);
  for (int bar = 0; bar < 8; ++bar) {
    const Chord& chord = chords[static_cast<std::size_t>(bar % 4)];
    const double barStart = bar * 4 * beat;
    Note(out, barStart, 4 * beat, chord[0] - 24, 0.22, Voice::Bass);
    // Half-beat steps into the chord. Index 3 lies outside these three-note chords and stands for
    // the root an octave up, so C runs 60, 64, 67, 72, 67, 64, 67, 64.
    const int pattern[] = {0, 1, 2, 3, 2, 1, 2, 1};
    for (int step = 0; step < 8; ++step) {
      const int index = pattern[step];
      const int note = index == 3 ? chord[0] + 12 : chord[static_cast<std::size_t>(index)];
      Note(out, barStart + step * beat / 2, beat / 2, note, 0.16, Voice::Pluck, step % 2 ? 0.4 : -0.4);
    }
  }
  return out;
}

// Slow jazz chords, Dm7 - G7 - Cmaj7 - A7, on a soft pad.
Stereo Chords() {
  const std::vector<Chord> chords = {{50, 53, 57, 60}, {55, 59, 62, 65}, {48, 52, 55, 59}, {45, 49, 52, 55}};
  const double chordLength = 3.2;
  Stereo out(4 * chordLength + 1);
  for (int i = 0; i < 4; ++i) {
    const Chord& chord = chords[static_cast<std::size_t>(i)];
    for (std::size_t n = 0; n < chord.size(); ++n) {
      // Spreads four notes evenly from -0.5 to 0.5. With more than five notes the pan would pass
      // 1.
      Note(out, i * chordLength, chordLength, chord[n], 0.09, Voice::Pad, -0.5 + static_cast<double>(n) / 3);
    }
    Note(out, i * chordLength, chordLength, chord[0] - 12, 0.15, Voice::Bass);
  }
  return out;
}

// A pentatonic tune on bells, from a fixed seed so every build makes the same disc.
Stereo Bells() {
  const int scale[] = {62, 64, 66, 69, 71, 74, 76, 78};
  const double beat = 60.0 / 96;
  Stereo out(22 * beat + 2);
  std::uint32_t seed = 7;
  int degree = 3;
  for (int step = 0; step < 20; ++step) {
    // A linear congruential generator; the unsigned product wraps at 32 bits by definition, so the
    // tune is the same on every machine.
    seed = seed * 1664525u + 1013904223u;
    // A random step of -2 to 2, held inside the scale's eight notes. The first seed becomes
    // 1025555898, whose upper half 15648 leaves 3 modulo 5: a step of +1, to degree 4, note 71.
    degree = std::clamp(degree + static_cast<int>((seed >> 16) % 5) - 2, 0, 7);
    // Every fourth note is held for two beats, but the next still starts one beat later, so they
    // overlap.
    const double length = step % 4 == 3 ? 2 * beat : beat;
    const double start = step * beat;
    Note(out, start, length, scale[degree], 0.2, Voice::Bell, (degree - 3.5) / 5);
    if (step % 4 == 0) Note(out, start, 4 * beat, scale[0] - 12, 0.12, Voice::Pad);
  }
  return out;
}

// A short closing cadence: F - G - C, rolled.
Stereo Cadence() {
  const std::vector<Chord> chords = {{53, 57, 60, 65}, {55, 59, 62, 67}, {48, 52, 55, 60, 64}};
  // The last chord starts at 5.2 s, lasts 4.5 s and has a 0.6 s pad tail, so it ends at 10.3 s.
  Stereo out(10.5);
  for (int i = 0; i < 3; ++i) {
    const Chord& chord = chords[static_cast<std::size_t>(i)];
    const double start = i * 2.6;
    const double length = i == 2 ? 4.5 : 2.4;
    for (std::size_t n = 0; n < chord.size(); ++n) {
      // Each note enters 70 ms after the one below it, while the pad under them starts all its
      // notes together.
      Note(out, start + static_cast<double>(n) * 0.07, length, chord[n], 0.1, Voice::Pluck,
           -0.6 + 1.2 * static_cast<double>(n) / static_cast<double>(chord.size()));
      Note(out, start, length, chord[n], 0.05, Voice::Pad);
    }
    Note(out, start, length, chord[0] - 24, 0.2, Voice::Bass);
  }
  return out;
}

// 16-bit samples, with a gentle limiter so that no chord clips.
std::vector<std::int16_t> ToPcm(const Stereo& music, Frames frames) {
  // Sized by whole sectors, not by the music: what the piece does not fill stays zero, which is
  // silence.
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames) * kSamplesPerFrame * 2, 0);
  const std::size_t samples = std::min(music.left.size(), pcm.size() / 2);
  for (std::size_t i = 0; i < samples; ++i) {
    // Fade the last half second so that each piece ends cleanly.
    const double remaining = static_cast<double>(samples - i) / kRate;
    const double fade = std::min(1.0, remaining / 0.5);
    // tanh stays within -1 and 1, so the result always fits 16 bits. Quiet sound is hardly bent,
    // loud sound is pressed together: 0.1 gives about 5340, 1.0 about 28400.
    pcm[2 * i] = static_cast<std::int16_t>(std::tanh(1.8 * music.left[i] * fade) * 30000);
    pcm[2 * i + 1] = static_cast<std::int16_t>(std::tanh(1.8 * music.right[i] * fade) * 30000);
  }
  return pcm;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(dir, error);

  const std::vector<Stereo> pieces = {Arpeggios(), Chords(), Bells(), Cadence()};
  std::vector<disc_image::Track> tracks;
  std::vector<std::int16_t> audio;
  for (const Stereo& piece : pieces) {
    // Rounded up so that the last part of a sector is kept. At a CD's 75 frames a second, 15.75 s
    // is 1181.25 frames and takes 1182.
    const auto frames = static_cast<Frames>(std::ceil(piece.Seconds() * kFramesPerSecond));
    tracks.push_back({cdaudio::TrackType::Audio, frames, 0});
    const std::vector<std::int16_t> pcm = ToPcm(piece, frames);
    // Each piece fills exactly the frames its track declares, so the joined samples stay in step
    // with the track starts.
    audio.insert(audio.end(), pcm.begin(), pcm.end());
  }
  // A data track after the gap of a second session, as on an enhanced CD.
  tracks.push_back({cdaudio::TrackType::Data, 4 * kFramesPerSecond, 2 * kFramesPerSecond});

  std::string failure;
  const bool written = disc_image::WriteCueImage(
      dir / "demo.cue", tracks,
      [&](Frames address, std::uint8_t* sector) {
        // The address is used as a sector count from the start of the first piece; past the last
        // piece the sector is filled with zeros.
        const std::size_t first = static_cast<std::size_t>(address) * kSamplesPerFrame * 2;
        for (int i = 0; i < kSamplesPerFrame * 2; ++i) {
          const std::size_t at = first + static_cast<std::size_t>(i);
          // Made unsigned before it is split, so negative samples keep their two's complement
          // bits. The low byte goes first whatever the host's byte order: -2 becomes FE FF.
          const auto value = static_cast<std::uint16_t>(at < audio.size() ? audio[at] : 0);
          sector[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
          sector[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
        }
      },
      failure);
  if (!written) {
    std::fprintf(stderr, "make-demo-disc: %s\n", failure.c_str());
    return 1;
  }
  return 0;
}
