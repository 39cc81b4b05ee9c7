/**
 * @fileoverview The names town.js shares with the page around it (apps/town-web/page), which
 * Closure must leave as they are: it renames every property it is not told of. A name declared
 * here keeps its spelling everywhere in town.js.
 * @externs
 */

/** What the page offers the game (page.js, `window.TownPage`), called from the game's EM_JS code. */
var TownPage = {};
TownPage.audioRate;
TownPage.audioRunning;
TownPage.audioStart;
TownPage.audioStop;
TownPage.exportFile;
TownPage.firstFrame;
TownPage.install;
TownPage.keepSave;
TownPage.message;
TownPage.offerExport;
TownPage.refuseImport;
TownPage.reload;
TownPage.reloadWhenStored;
TownPage.requestImport;
TownPage.requestImportFile;
TownPage.saveSafety;
TownPage.stopped;
TownPage.storeFailed;
TownPage.storeHealed;
TownPage.storeRecovered;
TownPage.watchGeometry;
TownPage.whenAtlases;

/** Set by the page once the player has touched it. */
Window.prototype.townTouched;

/** The browser's record of a gesture, where it has one. */
var UserActivationNames = {};
UserActivationNames.userActivation;
UserActivationNames.hasBeenActive;

/** The file system calls the page makes itself (`Module.FS`): the atlases, the input script. */
var FileSystemNames = {};
FileSystemNames.mkdirTree;
FileSystemNames.writeFile;
FileSystemNames.readFile;
