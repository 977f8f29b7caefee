package net.vpnui.test;

/** A player class whose activity field is still empty, as before an activity exists. */
public final class EmptyPlayer {
  private EmptyPlayer() {}

  public static Object currentActivity;
}
