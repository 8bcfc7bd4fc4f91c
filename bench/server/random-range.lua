-- wrk: every request asks for a random 1 MiB range of the 200 MiB file at the URL's path.
local size = 200 * 1024 * 1024
local piece = 1024 * 1024
local threads = 0

function setup(thread)
  thread:set("number", threads)
  threads = threads + 1
end

function init(args)
  math.randomseed(os.time() * 64 + number)
end

function request()
  local first = math.random(0, size - piece)
  wrk.headers["Range"] = "bytes=" .. first .. "-" .. (first + piece - 1)
  return wrk.format()
end
