// Small rules that follow from the product record's ids.
#pragma once

// Builds of these downloader ids install the product's executable under "DR\" and name
// Japanese "jp" rather than "ja" for the product installer.
inline bool UsesDrSubfolder(int downloaderId) {
  return (downloaderId >= 117 && downloaderId <= 120) || (downloaderId >= 122 && downloaderId <= 125);
}
