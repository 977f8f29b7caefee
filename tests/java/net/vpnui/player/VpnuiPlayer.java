package net.vpnui.player;

import net.vpnui.test.TestActivity;

/** The player class as the test VM has it: its current activity is the test stand-in for the host activity. */
public final class VpnuiPlayer {
  private VpnuiPlayer() {}

  public static Object currentActivity = new TestActivity();
}
