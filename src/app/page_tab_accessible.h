// The tool buttons that choose a page are, to a screen reader, the tabs of
// the pages: one of them is selected, the others pressed to switch.
#pragma once

class QAbstractButton;

// Marks button as a page tab. Installs, once, the factory that gives such
// buttons their page-tab interface.
void ExposeAsPageTab(QAbstractButton* button);
