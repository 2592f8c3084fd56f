// The program driver: asks the sound question, sets up the player and the
// title picture, runs the menu until Esc, takes everything down again in
// reverse order and says goodbye. Every step is paced by the retrace.
#include "app/driver.h"

#include <cstring>
#include <string>

#include "app/menu.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/video.h"
#include "program/drive_light.h"
#include "program/pack_files.h"
#include "program/screen.h"
#include "program/state.h"

namespace app {

player::OutputDevice ChosenOutputDevice;
uint16_t ModuleHeaderSegment;
uint8_t LastKey;

namespace {

constexpr uint16_t kOutputRate = 12000;
constexpr uint16_t kBaseRate = 8000;
constexpr uint16_t kPictureBytes = 64000;
// Ours to choose; a number of the ddd-ddd-dddd form.
constexpr char kTelephoneNumber[] = "555-013-2719";

// A length-prefixed name with room for 64 characters and the zero byte that
// LoadModule writes after the last one.
uint8_t ModuleFileName[1 + 64 + 1];
uint16_t OutputRate;

void ResetDriverState() {
  ChosenOutputDevice = 0;
  ModuleHeaderSegment = 0;
  LastKey = 0;
  std::memset(ModuleFileName, 0, sizeof ModuleFileName);
  OutputRate = 0;
}
const pc::ProgramReset kReset(&ResetDriverState);

// Code page 437 line-drawing characters of the boxes.
constexpr char kTopLeft = char(0xDA), kHorizontal = char(0xC4), kTopRight = char(0xBF),
               kVertical = char(0xB3), kBottomLeft = char(0xC0), kBottomRight = char(0xD9);
constexpr size_t kBoxInside = 34;

std::string BoxEdge(char left, char right) {
  return left + std::string(kBoxInside, kHorizontal) + right;
}

std::string BoxLine(const std::string& inside) {
  std::string padded = inside;
  padded.resize(kBoxInside, ' ');
  return kVertical + padded + kVertical;
}

void WriteBoxLine(int row, const std::string& line) {
  pc::ConsoleGotoXY(20, row);
  pc::ConsoleWriteLine(line);
}

void SetModuleFileName(const char* name) {
  const size_t length = std::strlen(name);
  ModuleFileName[0] = uint8_t(length);
  std::memcpy(&ModuleFileName[1], name, length);
}

bool PlayerRunning() { return ChosenOutputDevice != 0 && program::StartupStatus == 0; }

void AskSoundQuestion() {
  program::FadeTextOut();
  pc::MouseReset();  // the program takes no mouse input
  pc::FillBytes(pc::kTextSegment, 0, 0, 8000);
  std::memset(program::BlackRow, 0, sizeof program::BlackRow);
  pc::SetCursorShape(0x20, 0x00);  // bit 5 of the start line hides the cursor
  WriteBoxLine(11, BoxEdge(kTopLeft, kTopRight));
  WriteBoxLine(12, BoxLine("     Soundblaser     Yes - No"));
  WriteBoxLine(13, BoxEdge(kBottomLeft, kBottomRight));
  program::FadeTextIn();
  // The keyboard buffer is not emptied first: a key typed earlier answers.
  LastKey = pc::ReadKey();
  program::FadeTextOut();
  ChosenOutputDevice = (LastKey == 'y' || LastKey == 'Y') ? player::kSoundBlaster : 0;
}

// From the switch to mode 13h to the revealed title picture: the picture
// buffer, the player with the music and its tables, the palette and picture,
// and the player started. False when the player could not be set up.
bool SetUpGraphicsAndPlayer() {
  pc::SetVideoMode(0x13);
  if (!pc::HeapAllocate(kPictureBytes, &program::OffscreenPicture)) pc::RunError(203, "");
  SetModuleFileName(program::kModuleFileName);
  OutputRate = kOutputRate;
  for (uint16_t& count : player::PoolBlockCounts) count = 0;

  program::StartupStatus = player::InitPlayer(OutputRate, ChosenOutputDevice);
  if (program::StartupStatus != 0) return false;
  player::GetPlayerSegments(program::PlayerDataSegment, ModuleHeaderSegment);
  program::StartupStatus = player::LoadModule(ModuleFileName);
  if (program::StartupStatus == 0) {
    player::BuildStepTable(player::kStepTableOffset, OutputRate, kBaseRate);
    player::BuildVolumeTable();
    program::ResetDriveLight();
  }
  // Without a module the program runs silently; the drive light is left alone.
  program::LoadPaletteAndPicture();
  if (PlayerRunning()) player::StartPlayer();
  program::ScrollInPicture();
  return true;
}

void ShutDown() {
  program::WipeToBlack();
  if (program::StartupStatus == 0) {
    if (ChosenOutputDevice != 0) player::StopPlayer();
    player::ShutdownPlayer();
    program::SwitchDriveLightOff();
  }
  pc::HeapFree(program::OffscreenPicture, kPictureBytes);
  pc::SetVideoMode(3);
  program::FadeTextOut();
  WriteBoxLine(11, BoxEdge(kTopLeft, kTopRight));
  WriteBoxLine(12, BoxLine(" Goodbye from KVR/OMBU"));
  WriteBoxLine(13, BoxLine(" Thanx for watching Quillrow #2"));
  WriteBoxLine(14, BoxLine(" If you have any questions call"));
  WriteBoxLine(15, BoxLine(std::string(" MARIGOLDS at ") + kTelephoneNumber));
  WriteBoxLine(16, BoxEdge(kBottomLeft, kBottomRight));
  // The text stays at grey 45, and the cursor on column 1 of row 17.
  program::FadeTextIn();
}

}  // namespace

int RunProgram() {
  ChosenOutputDevice = 0;
  program::StartupStatus = 0xFF;  // nothing set up yet
  AskSoundQuestion();
  try {
    if (SetUpGraphicsAndPlayer()) MenuLoop();
  } catch (...) {
    // An early stop (a file error in the middle of the run, or the host
    // ending it) gives the timer and the sound device back first, so the
    // machine is left as it was found.
    if (program::StartupStatus == 0) {
      if (ChosenOutputDevice != 0) player::StopPlayer();
      program::SwitchDriveLightOff();
    }
    throw;
  }
  ShutDown();
  return 0;
}

}  // namespace app
