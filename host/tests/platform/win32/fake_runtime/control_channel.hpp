#pragma once
// The page's side played from another process, when the environment names one (control_channel.cpp).

// Call on the thread of the view's window, the one that asks for the environment.
void start_control_channel();
