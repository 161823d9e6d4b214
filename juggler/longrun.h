// What a long run keeps besides its two files: the checkpoint
// "Trevalux.Chk" (the last complete term in full, from which
// `Trevalux --continue` goes on), the largest term "Trevalux.Max" and the
// picture "Trevalux.svg".  These are the main loop's hooks into them.
#pragma once

#include <fstream>

#include "multiprec.h"

// Takes the lock of the current folder for the rest of the program, before
// the run touches any file there.  When another run holds it, the program
// ends with "Another run is using this folder" and status 1.
void ClaimFolder();

// The run's own files, "Trevalux.Out" and "Trevalux.Log", are written
// only as regular files of this folder: never through a link at their name
// (whose target would be written), and never a FIFO or a device (whose
// open could block for ever).  OpenRunFile opens Name for writing without
// blocking, made new when it is missing and Create is set: the descriptor,
// or -1 when Name is a link, not a regular file, or cannot be opened.
// AttachRunFile then empties that file when Empty and opens File on it
// for appending, checked to be the very file of Fd; it closes Fd.  False,
// with File closed, when it cannot.
int OpenRunFile(const char* Name, bool Create);
bool AttachRunFile(std::ofstream& File, const char* Name, int Fd, bool Empty);

// A fresh run, once both its files can be opened and before they are
// emptied: removes the checkpoint, the largest term and the picture an
// earlier run left (and the temporaries of a run killed while it wrote one),
// which belong to another start.
void RemoveKeptFiles();

// Before a step replaces x: x, the term x(L), moves into the kept term (its
// vector, no copy), so that a step cut short still leaves the last complete
// term to the checkpoint.  The step then works on KeptTerm() in place of x.
void KeepTerm();
MultiSI& KeptTerm();

// A fresh run: after the headers and the line of x(0).  Notes x(0).
void RunStarted();

// A step finished and its lines are written: x is x(L).  Releases the kept
// term, notes the new one (the largest term is written when an even term
// beats it) and writes the checkpoint and the picture when the interval has
// passed since the last time.
void StepDone();

// After the end line.  A run that reached 1 removes its checkpoint; any other
// end writes it with the last complete term.  The largest term and the
// picture are brought up to date.  False when one of these files could not
// be written, now or at any time during the run (the console has said
// which).
bool RunEnded(const char* EndLine);

// --continue: checks that "Trevalux.Chk", "Trevalux.Out", "Trevalux.Log"
// and "Trevalux.Max" belong to one stopped run, and ends the program with a
// message and status 1 when they do not, with every file as it was.
// Otherwise opens both files for appending, writes the line that marks the
// continuation to both and to the console, and sets x, L, Up, Down and the
// clock as they were at the checkpoint.
void ContinueRun();
