// Media play nodes: sound nodes made for sound objects and for the sounds of
// actions, played over their time or track range and counted at each end
// notice; animation and video nodes opened, played over their frame range,
// held or closed at their end; Flash nodes released. Which node goes into
// which channel or list, and when, is the view's (MediaChannels.cpp).
#pragma once

#include "platform/afx/String.h"
#include "platform/win32/Types.h"

class MciNODE;
class ObjectNODE;
class PlayFRAME;
class PlayPAGE;
class ScriptBASE;
class SoundSCRIPT;
class VelmoraDoc;

// The sound settings of a node, read by name from its settings object (a
// sound object, or for the sound of an action its own copy).
struct SoundSETTINGS {
  int controlType = 0;  // 1: repeat without end
  int times = 1;        // 0: repeat without end
  int soundType = 0;    // nonzero: CD audio
  CString soundFile;
  int startTime = 0;  // tenths of a second
  int endTime = 0;
  int startTrack = 1;
  int endTrack = 1;
  int breakOnAct = 0;
  int hasCondition = 0;
  CString expCondition;
  int soundStates = 0;
};
SoundSETTINGS ReadSoundSettings(ScriptBASE* settings);

// Channels of the view's four sound slots.
enum : int { kWaveChannel = 0, kMidiChannel = 1, kMpegChannel = 2, kCdChannel = 3 };
// The channel a sound file goes to by its name (".wav" wave, ".mid" and
// ".rmi" MIDI, ".mp" MPEG audio, each after the first character), -1 when
// none; CD audio when the sound type is nonzero.
int SoundChannelOf(const SoundSETTINGS& settings);

// A new sound node for a sound object (its private copy) or for the sound of
// an action (settings copied, BreakOnAct = not NoBreak), its condition
// compiled and evaluated for the layer.
MciNODE* CreateSoundNode(PlayFRAME* view, ObjectNODE* object, SoundSCRIPT* sound, PlayPAGE* layer = nullptr);
// Plays the node's sound or CD tracks; 0 when the media layer failed.
int PlayMciNode(HWND window, MciNODE* node);
// Starts a due sound once (state 0 -> 1); the result of PlayMciNode, else 0.
int PlaySoundNodeWhenDue(HWND window, MciNODE* node, DWORD t);
// Counts one end of the node's medium h: 1 when it has played its last
// time, else 0 (played again, or not this node).
int OnSoundNodeEnd(HWND window, MciNODE* node, UINT handle);
// Waits ms of the tick count, dispatching messages; clicks and key presses
// on the window are dropped, a streaming-media event is left in the queue.
void WaitDispatching(HWND window, DWORD ms);

// Opens nothing; plays the node's open animation or video: 0 when it is
// closed, else 1. Media errors are shown and answer 0.
int PlayNodeMedia(HWND window, MciNODE* node);
// End notices of animations and videos: 3 not this node or already holding,
// 2 played again, 1 now holds its last frame, 0 finished.
int OnAnimNodeEnd(PlayFRAME* view, MciNODE* node, UINT handle);
int OnVideoNodeEnd(PlayFRAME* view, MciNODE* node, UINT handle);
void CloseNodeMedia(HWND window, MciNODE* node);
void ReleaseNodeFlash(MciNODE* node);
// Disables the windows the window owns among the siblings after its first child.
void DisableOwnedSiblings(HWND window);
// 1 when the object may not be overlaid (CanOverlay 0).
int IsWindowedAnimation(ObjectNODE* object);
// Makes the frame picture of the node's copy from frame n; 1 when made.
int LoadAnimFirstFrame(MciNODE* node, VelmoraDoc* doc, int frame);
// An in-page animation that stops before its end: its medium is closed and
// the frame it had reached becomes its picture.
void CloseAnimAtReachedFrame(HWND window, MciNODE* node, VelmoraDoc* doc);
