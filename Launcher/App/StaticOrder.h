// The construction order of the launcher's static objects.
//
// The objects that exist before WinMain are built in a fixed order (the
// loader host, the settings singleton, the game-window teardown, the
// main-window record, the found game address, the micro-client state, the
// start folder), each registering its teardown right after it is built, so
// that the exit handlers run in the reverse order. They live in several
// files, where the language leaves the order between files open: each
// definition carries QARNO_STATIC_ORDER(its place), which ranks it before
// every unranked static object of the program (the engine's shared
// variables among them, built after these and torn down first).
#pragma once

#define QARNO_STATIC_ORDER(place) __attribute__((init_priority(1000 + (place))))
