#!/usr/bin/env lua
-- Line comment
--[[ Long comment
over lines ]]
--[==[ Level two ]] still comment ]==]
local json <const> = require("json")

local M = {}
M.max = 0xFF + 0x1.8p3 + 1e10 + 3.25 + .5 + 42

function M.greet(name, ...)
  local s = "hello \"" .. name .. "\"\n\x41\u{48}\65"
  local t = 'it\'s'
  local long = [[
long string with "quotes" ]]
  local deep = [=[ has ]] inside ]=]
  for i, v in ipairs({...}) do
    if v ~= nil and not (#t > 2) then print(i // 2, v) end
  end
  return string.format("%d", #s), self, M.max / 2
end

return M
