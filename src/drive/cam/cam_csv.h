#pragma once
// Cam tables as CSV text for kelvaractl: one "angle,position" row per point;
// empty lines, lines starting with '#' and an "angle,position" header are
// skipped.

#include <filesystem>
#include <string>

#include "drive/cam/cam_table.h"

// Parses and checks a table: the rows of a cam page table, 6 to 721 points
// whose angles rise strictly from 0 to 360 degrees. False with `error` (naming
// the line) otherwise.
bool ParseCamCsv(const std::string& text, CamPoints& points, std::string& error);

std::string CamCsvText(const CamPoints& points);

// Writes through a temporary file beside `path` and a rename.
bool WriteCamCsv(const std::filesystem::path& path, const CamPoints& points, std::string& error);
