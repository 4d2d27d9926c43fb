// The self-upgrade, the start-up file migration and the user options of
// the micro-client controller (start-up calls them, in that order, once
// the data folder is current).
//
// Upgrade: three stages in three processes. The check stage (old build)
// fetches the new build and its digest text, checks both and starts the
// new build with /copy "<old path>"; the copy stage (new build) replaces
// the old program file and starts it with /delete "<new path>"; the delete
// stage (the replaced program) removes the temporary new build. A stage
// that cannot do its part lets its process run on.
// Migration: a launcher started from the browser's virtualised copy of
// the data folder brings the install files over on one worker thread
// while the splash is pumped. The stages end the launcher through the
// controller's exit code (MicroClient.h).
//
// UI thread, except MigrateInstallFiles (the worker), which shares only
// sMigrationDone with it and ends before RunMigration returns.
#pragma once

#include "Common/Engine.h"
#include "Common/String.h"
#include "Launcher/Controller/MicroClient.h"

namespace Qarno {

class Thread;

namespace MicroClient {

// The current folder at entry (start-up remembers it).
extern String sStartFolder;
// The migration worker (while RunMigration runs: it stops and deletes the
// worker before it returns) and its done byte.
extern Thread* sMigrationThread;
extern volatile _byte sMigrationDone;
// Test seam: the copy each migration step makes (Platform::CopyFile; a
// test build may set a slower one before start-up).
typedef bool (*MigrationCopyFunc)(StringPtr source, StringPtr target);
extern MigrationCopyFunc sMigrationCopy;

// Milliseconds the copy and delete stages keep retrying.
const _dword _RETRY_TIME = 3000;

void CheckUpgrade();
void CopyNewBuild(StringPtr oldPath);
void DeleteOldBuild(StringPtr path);
bool UpgradeIdle(_dword elapsed);
// The new build's file: "<profile>\qarno\<app>\<app>[<digest>].exe".
String GetNewBuildPath(StringPtr digestText);

void RunMigration();
bool MigrateInstallFiles(Thread* thread, _dword arg1, _dword arg2);
bool MigrationIdle(_dword elapsed);
// The virtualised folder of `dataFolder` under the user's profile.
String GetVirtualizedFolder(StringPtr dataFolder);
void InstallSelfCopy();

}  // namespace MicroClient
}  // namespace Qarno
