#pragma once
// Precompiled header of the libraries and programs (see vorsa_pch in the root
// CMakeLists.txt): the standard headers most sources include and
// nlohmann/json. Every source still includes what it uses; this file only
// saves parsing them again.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>
