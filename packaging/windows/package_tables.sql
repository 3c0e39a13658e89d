-- What scripts/package-windows.sh adds to each package that wixl made from
-- drivesign.wxs, with msibuild (msitools): wixl writes no Environment table
-- and no dialogs, and its upgrade leaves out the version it installs.
-- One statement per paragraph, each ending with ";" at the end of a line;
-- the script fills in @PATH_NAME@ ("=-*PATH" for the machine's PATH,
-- "=-PATH" for the user's), @UPGRADE_CODE@ and @VERSION@.

-- The install folder at the end of PATH, taken off again on uninstall.
CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE,
  `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`);

INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`)
  VALUES ('PathEntry', '@PATH_NAME@', '[~];[HostFolder]', 'Tool');

INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300);

INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200);

-- A rebuild of the same version replaces the installed one as a newer
-- version does, rather than installing beside it (every build is a new
-- product): wixl's row finds the versions below this one, this one that
-- version itself (minimum and maximum included, 0x100 and 0x200).
INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMin`, `VersionMax`, `Attributes`, `ActionProperty`)
  VALUES ('@UPGRADE_CODE@', '@VERSION@', '@VERSION@', 769, 'WIX_UPGRADE_DETECTED');

-- The extension IDs pass from the dialogs' side to the installing one
-- also where an administrator's rights do that.
UPDATE `Property` SET `Value` = 'WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;EXTENSION_IDS;FIREFOX_IDS'
  WHERE `Property` = 'SecureCustomProperties';

-- The dialogs of a double-click: progress while it installs, then what it
-- did (or that it was cancelled, or failed). A quiet install (/qn) or a
-- basic one (/qb) shows none of them.
CREATE TABLE `TextStyle` (`TextStyle` CHAR(72) NOT NULL, `FaceName` CHAR(32) NOT NULL, `Size` INT NOT NULL,
  `Color` LONG, `StyleBits` INT PRIMARY KEY `TextStyle`);

INSERT INTO `TextStyle` (`TextStyle`, `FaceName`, `Size`, `StyleBits`) VALUES ('Normal', 'Tahoma', 9, 0);

INSERT INTO `TextStyle` (`TextStyle`, `FaceName`, `Size`, `StyleBits`) VALUES ('Heading', 'Tahoma', 12, 1);

INSERT INTO `Property` (`Property`, `Value`) VALUES ('DefaultUIFont', 'Normal');

CREATE TABLE `Dialog` (`Dialog` CHAR(72) NOT NULL, `HCentering` SHORT NOT NULL, `VCentering` SHORT NOT NULL,
  `Width` SHORT NOT NULL, `Height` SHORT NOT NULL, `Attributes` LONG, `Title` CHAR(128) LOCALIZABLE,
  `Control_First` CHAR(50) NOT NULL, `Control_Default` CHAR(50), `Control_Cancel` CHAR(50) PRIMARY KEY `Dialog`);

CREATE TABLE `Control` (`Dialog_` CHAR(72) NOT NULL, `Control` CHAR(50) NOT NULL, `Type` CHAR(20) NOT NULL,
  `X` SHORT NOT NULL, `Y` SHORT NOT NULL, `Width` SHORT NOT NULL, `Height` SHORT NOT NULL, `Attributes` LONG,
  `Property` CHAR(72), `Text` LONGCHAR LOCALIZABLE, `Control_Next` CHAR(50), `Help` CHAR(255) LOCALIZABLE
  PRIMARY KEY `Dialog_`, `Control`);

CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` CHAR(50) NOT NULL,
  `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT
  PRIMARY KEY `Dialog_`, `Control_`, `Event`, `Argument`, `Condition`);

CREATE TABLE `EventMapping` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` CHAR(50) NOT NULL,
  `Attribute` CHAR(50) NOT NULL PRIMARY KEY `Dialog_`, `Control_`, `Event`);

CREATE TABLE `ControlCondition` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL,
  `Action` CHAR(50) NOT NULL, `Condition` CHAR(255) NOT NULL PRIMARY KEY `Dialog_`, `Control_`, `Action`, `Condition`);

-- Attributes: dialogs 1 visible, 2 modal; controls 1 visible, 2 enabled,
-- 0x10000 transparent and (progress bar) in blocks, 0x20000 no & prefix.
INSERT INTO `Dialog` (`Dialog`, `HCentering`, `VCentering`, `Width`, `Height`, `Attributes`, `Title`, `Control_First`)
  VALUES ('ProgressDlg', 50, 50, 320, 120, 1, '[ProductName]', 'Bar');

INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Text`)
  VALUES ('ProgressDlg', 'Heading', 'Text', 15, 12, 290, 18, 196611, '{\Heading}[ProductName] [ProductVersion]');

INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Text`)
  VALUES ('ProgressDlg', 'Doing', 'Text', 15, 38, 290, 24, 196611,
  'Installing the signing program and registering it with Chrome, Edge, Chromium, Brave and Firefox...');

INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Text`)
  VALUES ('ProgressDlg', 'Bar', 'ProgressBar', 15, 70, 290, 12, 65537, 'Progress');

INSERT INTO `EventMapping` (`Dialog_`, `Control_`, `Event`, `Attribute`)
  VALUES ('ProgressDlg', 'Bar', 'SetProgress', 'Progress');

INSERT INTO `Dialog` (`Dialog`, `HCentering`, `VCentering`, `Width`, `Height`, `Attributes`, `Title`, `Control_First`,
  `Control_Default`, `Control_Cancel`)
  VALUES ('ExitDlg', 50, 50, 320, 170, 3, '[ProductName]', 'Close', 'Close', 'Close');

INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Text`)
  VALUES ('ExitDlg', 'Installed', 'Text', 15, 12, 290, 18, 196611, '{\Heading}[ProductName] [ProductVersion] is installed');

INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Text`)
  VALUES ('ExitDlg', 'Next', 'Text', 15, 38, 290, 90, 196611,
  'Your browsers now find the signing program. Add the drivesign extension to your browser (your organisation may have done so) from the folder [HostFolder]extension, and plug in your key drive. "drivesign doctor" in the Start menu checks that everything is in place; Help in Apps leads to the steps.');

INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Text`)
  VALUES ('ExitDlg', 'Removed', 'Text', 15, 12, 290, 18, 196611, '{\Heading}[ProductName] is removed');

INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`,
  `Control_Next`)
  VALUES ('ExitDlg', 'Close', 'PushButton', 245, 140, 60, 18, 3, '', 'Close', 'Close');

INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`)
  VALUES ('ExitDlg', 'Close', 'EndDialog', 'Return', '1', 1);

INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`)
  VALUES ('ExitDlg', 'Installed', 'Hide', 'REMOVE~="ALL"');

INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`)
  VALUES ('ExitDlg', 'Next', 'Hide', 'REMOVE~="ALL"');

INSERT INTO `ControlCondition` (`Dialog_`, `Control_`, `Action`, `Condition`)
  VALUES ('ExitDlg', 'Removed', 'Hide', 'NOT REMOVE~="ALL"');

INSERT INTO `Dialog` (`Dialog`, `HCentering`, `VCentering`, `Width`, `Height`, `Attributes`, `Title`, `Control_First`,
  `Control_Default`, `Control_Cancel`)
  VALUES ('FailedDlg', 50, 50, 320, 120, 3, '[ProductName]', 'Close', 'Close', 'Close');

INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Text`)
  VALUES ('FailedDlg', 'Failed', 'Text', 15, 12, 290, 18, 196611, '{\Heading}[ProductName] is not installed');

INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Text`)
  VALUES ('FailedDlg', 'Why', 'Text', 15, 38, 290, 48, 196611,
  'An error stopped the installation, and what it had done is undone. Installing again with msiexec /i and /l*v followed by a log file writes down why.');

INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`,
  `Control_Next`)
  VALUES ('FailedDlg', 'Close', 'PushButton', 245, 92, 60, 18, 3, '', 'Close', 'Close');

INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`)
  VALUES ('FailedDlg', 'Close', 'EndDialog', 'Return', '1', 1);

INSERT INTO `Dialog` (`Dialog`, `HCentering`, `VCentering`, `Width`, `Height`, `Attributes`, `Title`, `Control_First`,
  `Control_Default`, `Control_Cancel`)
  VALUES ('CancelledDlg', 50, 50, 320, 100, 3, '[ProductName]', 'Close', 'Close', 'Close');

INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Text`)
  VALUES ('CancelledDlg', 'Cancelled', 'Text', 15, 12, 290, 40, 196611,
  'The installation was cancelled: nothing was changed.');

INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, `Property`, `Text`,
  `Control_Next`)
  VALUES ('CancelledDlg', 'Close', 'PushButton', 245, 72, 60, 18, 3, '', 'Close', 'Close');

INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`)
  VALUES ('CancelledDlg', 'Close', 'EndDialog', 'Return', '1', 1);

-- The progress dialog opens just before the installing starts (ExecuteAction
-- is 1300); the others close the installation by how it ended.
INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('ProgressDlg', 1299);

INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('ExitDlg', -1);

INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('CancelledDlg', -2);

INSERT INTO `InstallUISequence` (`Action`, `Sequence`) VALUES ('FailedDlg', -3);
