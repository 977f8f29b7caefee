package net.vpnui.player;

/**
 * Where the front end finds the host activity: before the front end makes its first host call, the app's
 * activity stores itself here (and again whenever another activity takes over). Each host call looks the
 * activity up anew and calls its public void method of that call's name and argument types.
 */
public final class VpnuiPlayer {
  private VpnuiPlayer() {}

  /** The activity host calls go to; null while there is none, and then host calls fail. */
  public static volatile Object currentActivity;
}
